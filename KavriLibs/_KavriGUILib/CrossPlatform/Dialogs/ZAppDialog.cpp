#include "ZAppDialog.h"

#include "IGUIAppearance.h"
#include "ZAppDialogBackdrop.h"
#include "ZGUIResources.h"
#include "ZLocalOnlyNetworkAccessFactory.h"

#include <QDebug>
#include <QEventLoop>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QResizeEvent>
#include <QWidget>

namespace
{
// Repaints of the window behind come in bursts (an animation); one picture per burst step is enough.
constexpr int kBackdropRefreshMs = 40;

void CollectNamed(QObject* object, const QString& name, QList<QObject*>& found)
{
    if (object == nullptr)
        return;
    if (object->objectName() == name && !found.contains(object))
        found.append(object);
    for (QObject* child : object->children())
        CollectNamed(child, name, found);
    // Visual children need not be object children of the item that shows them.
    if (auto* item = qobject_cast<QQuickItem*>(object))
    {
        for (QQuickItem* child : item->childItems())
        {
            if (child->parent() != object)
                CollectNamed(child, name, found);
        }
    }
}
} // namespace

ZAppDialog::ZAppDialog(const QString& source, QQmlEngine* engine, QWidget* parent)
    : ZAppDialog(engine, parent)
{
    SetDialogSource(source);
    ScaleFontSizesToAppearance();
    ConnectDoneSignalSlot();
}

ZAppDialog::ZAppDialog(QQmlEngine* engine, QWidget* parent)
    : QQuickView(engine, nullptr), mParentWidget(parent)
{
    ZGUIResources::Register();
    ZLocalOnlyNetworkAccessFactory::Secure(engine);
    SetUpWindow();
}

ZAppDialog::~ZAppDialog() = default;

void ZAppDialog::SetUpWindow()
{
    setResizeMode(QQuickView::SizeRootObjectToView);
    if (mParentWidget != nullptr)
    {
        setGeometry(mParentWidget->geometry());
        mParentWidget->installEventFilter(this);
    }
    setMinimumSize(QSize(0, 0));
    setModality(Qt::ApplicationModal);
    // Opaque: the backdrop shows the parent, so that no X server without compositing draws black.
    setColor(Qt::black);
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);

    mBackdrop = new ZAppDialogBackdrop(contentItem());
    mBackdrop->setZ(-1);
    const auto fit = [this] { mBackdrop->setSize(contentItem()->size()); };
    connect(contentItem(), &QQuickItem::widthChanged, mBackdrop, fit);
    connect(contentItem(), &QQuickItem::heightChanged, mBackdrop, fit);
    fit();
    mBackdropTimer.setSingleShot(true);
    mBackdropTimer.setInterval(kBackdropRefreshMs);
    connect(&mBackdropTimer, &QTimer::timeout, this, &ZAppDialog::DrawBackground);
    if (mParentWidget != nullptr && mParentWidget->window() != mParentWidget.data())
    {
        mParentWindow = mParentWidget->window();
        mParentWindow->installEventFilter(this);
    }

    connect(this, &QQuickWindow::afterAnimating, this, &ZAppDialog::PlaceMarks);

    // The plain forced close is a cancellation.
    connect(this, qOverload<>(&ZAppDialog::ForceClose), this, [this] { emit ForceClose(-1); });
}

QUrl ZAppDialog::ResourceUrl(const QString& source)
{
    if (source.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + source);
    const QUrl url(source);
    if (url.isValid() && url.scheme() == QLatin1String("qrc"))
        return url;
    return QUrl();
}

bool ZAppDialog::SetDialogSource(const QString& source)
{
    // Dialog markup runs code; only what the program carries may be run.
    const QUrl url = ResourceUrl(source);
    if (!url.isValid())
    {
        qWarning().noquote() << "ZAppDialog: markup source refused:" << source;
        return false;
    }
    setSource(url);
    return status() == QQuickView::Ready;
}

QList<QObject*> ZAppDialog::FindObjects(const QString& objectName) const
{
    QList<QObject*> found;
    CollectNamed(rootObject(), objectName, found);
    return found;
}

QObject* ZAppDialog::FindPanel() const
{
    const QList<QObject*> panels = FindObjects(QStringLiteral("zAppDialog"));
    return panels.isEmpty() ? nullptr : panels.first();
}

void ZAppDialog::ConnectDoneSignalSlot()
{
    QObject* panel = FindPanel();
    if (panel == nullptr)
        return;
    mInitialized = true;
    mPanel = panel;
    // The panel's signal is declared in its markup, so only its meta-method can be connected.
    const QMetaMethod panelDone =
        panel->metaObject()->method(panel->metaObject()->indexOfSignal("done(int)"));
    if (!panelDone.isValid())
    {
        qWarning() << "ZAppDialog: the panel has no done(int) signal";
        return;
    }
    connect(this, QMetaMethod::fromSignal(qOverload<int>(&ZAppDialog::ForceClose)), panel, panelDone);
    connect(panel, panelDone, this, metaObject()->method(metaObject()->indexOfSlot("done(int)")),
            Qt::QueuedConnection);
}

void ZAppDialog::ScaleProperty(QObject* object, const char* propertyName, double factor)
{
    const QVariant value = object->property(propertyName);
    if (value.isValid())
        object->setProperty(propertyName, double(value.toInt()) * factor);
}

void ZAppDialog::ScaleFontSizesToAppearance()
{
    const IGUIAppearance* appearance = IGUIAppearance::Instance();
    QObject* panel = FindPanel();
    if (appearance == nullptr || panel == nullptr)
        return;
    const double factor = appearance->GetFontScaleFactor();
    ScaleProperty(panel, "titleFontSize", factor);
    ScaleProperty(panel, "bodyFontSize", factor);
}

void ZAppDialog::ScaleFontSizePropertiesToAppearance(const char* objectName, const char* propertyName)
{
    const IGUIAppearance* appearance = IGUIAppearance::Instance();
    if (appearance == nullptr || objectName == nullptr || propertyName == nullptr)
        return;
    const double factor = appearance->GetFontScaleFactor();
    for (QObject* object : FindObjects(QString::fromUtf8(objectName)))
        ScaleProperty(object, propertyName, factor);
}

int ZAppDialog::exec()
{
    if (!mInitialized)
    {
        qWarning().noquote() << "ZAppDialog failed to initialize";
        return -1;
    }
    if (mEventLoop != nullptr)
    {
        qWarning().noquote() << "ZAppDialog::exec: Recursive call detected";
        return -1;
    }
    // A dialog opened from the keyboard shows where the keyboard is from the start, as the window it
    // covers did.
    ShowKeyboardFocus(mParentWidget != nullptr &&
                      mParentWidget->window()->testAttribute(Qt::WA_KeyboardFocusChange));
    ShowOverParent();
    requestActivate();

    QEventLoop loop;
    mEventLoop = &loop;
    const int result = loop.exec();
    mEventLoop = nullptr;
    return result;
}

void ZAppDialog::done(int result)
{
    close();
    // Hidden again, so that the next exec() shows it anew and the markup opens it again.
    if (QObject* panel = FindPanel())
        panel->setProperty("visible", false);
    if (mEventLoop != nullptr)
        mEventLoop->exit(result);
}

void ZAppDialog::ShowOverParent()
{
    DrawBackground();
    if (QObject* panel = FindPanel())
        panel->setProperty("visible", true);
    show();
}

void ZAppDialog::DrawBackground()
{
    mBackdropTimer.stop();
    if (mParentWidget != nullptr)
        mBackdrop->SetImage(mParentWidget->grab().toImage());
}

void ZAppDialog::ScheduleBackdrop()
{
    if (isVisible() && !mBackdropTimer.isActive())
        mBackdropTimer.start();
}

bool ZAppDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event != nullptr && event->type() == QEvent::UpdateRequest &&
        (watched == mParentWidget || watched == mParentWindow))
        ScheduleBackdrop();
    if (watched == mParentWidget && event != nullptr)
    {
        switch (event->type())
        {
        case QEvent::Move:
            setPosition(static_cast<QMoveEvent*>(event)->pos());
            break;
        case QEvent::Resize:
            resize(static_cast<QResizeEvent*>(event)->size());
            ScheduleBackdrop();
            break;
        case QEvent::WindowActivate:
            raise();
            if (QQuickItem* root = rootObject())
                root->forceActiveFocus();
            break;
        default:
            break;
        }
    }
    return QQuickView::eventFilter(watched, event);
}

void ZAppDialog::resizeEvent(QResizeEvent* event)
{
    QQuickView::resizeEvent(event);
}

void ZAppDialog::focusInEvent(QFocusEvent* event)
{
    mHasKeyboard = true;
    // A dialog opened from a menu takes the focus over from the menu's pop-up, and the toolkit hands it on
    // with the pop-up's reason, which a declarative window ignores (it keeps its items' focus across its
    // own pop-ups): no item of the new window would then ever get a key.
    if (event->reason() == Qt::PopupFocusReason && !contentItem()->hasFocus())
    {
        QFocusEvent activated(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QQuickView::focusInEvent(&activated);
        return;
    }
    QQuickView::focusInEvent(event);
}

void ZAppDialog::focusOutEvent(QFocusEvent* event)
{
    mHasKeyboard = false;
    QQuickView::focusOutEvent(event);
}

void ZAppDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        ShowKeyboardFocus(true);
        break;
    default:
        break;
    }
    QQuickView::keyPressEvent(event);
}

void ZAppDialog::mousePressEvent(QMouseEvent* event)
{
    ShowKeyboardFocus(false);
    QQuickView::mousePressEvent(event);
}

void ZAppDialog::ShowKeyboardFocus(bool shown)
{
    if (mPanel != nullptr)
        mPanel->setProperty("keyboardFocusVisible", shown);
}

void ZAppDialog::PlaceMarks()
{
    if (mPanel != nullptr && isVisible() && mPanel->metaObject()->indexOfMethod("placeMarks()") >= 0)
        QMetaObject::invokeMethod(mPanel, "placeMarks");
}

void ZAppDialog::hideEvent(QHideEvent* event)
{
    QQuickView::hideEvent(event);
    // Closing forgets the focus without a word; without a window manager nothing gives the keyboard back
    // either. It goes to the dialog still open below this one, else to the window the dialog covered.
    if (!mHasKeyboard)
        return;
    mHasKeyboard = false;
    QWindow* next = QGuiApplication::modalWindow();
    if (next == nullptr && mParentWidget != nullptr)
        next = mParentWidget->window()->windowHandle();
    if (next != nullptr && next != this && next->isVisible())
        next->requestActivate();
}
