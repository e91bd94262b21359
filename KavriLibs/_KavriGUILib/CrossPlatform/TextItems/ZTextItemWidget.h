#pragma once
#include <QAbstractTextDocumentLayout>
#include <QGraphicsLayoutItem>
#include <QGraphicsTextItem>
#include <QMap>
#include <QSharedPointer>
#include <QSizeF>
#include <QString>
#include <QTextFormat>
#include <QVector>

class QMenu;
class QMimeData;
class QRegExp;
class QRegExpValidator;
class QSignalMapper;
class QtMmlDocument;

// The rich-text editor of the graphics scene: a text item that can also sit in a graphics layout, with
// keyboard signals for in-place editing, an optional single-line mode with its own caret and horizontal
// scrolling, a context menu, a character validator, touch input taken as mouse input, a clipboard that
// carries equations as MathML, and fonts turned between point and pixel sizes. Every undo step of its
// document goes to the application's undo stack.
class ZTextItemWidget : public QGraphicsTextItem, public QGraphicsLayoutItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsLayoutItem)
public:
    // An equation is one object character whose format holds its MathML document under this property.
    static constexpr int kEquationObjectType = QTextFormat::UserObject + 1;
    static constexpr int kEquationProperty = 0x1001;
    // The text of the edit commands, a token the user interface translates.
    static const QString mEditCommandString;

    ZTextItemWidget(QGraphicsItem* parent, bool useEditStack);
    ~ZTextItemWidget() override;

    // On: the editing keys raise signals and the text can be edited.
    void SetAsEditor(bool on);
    bool IsEditor() const { return mEditor; }
    void SetSingleLineEditor(bool on);
    bool IsSingleLineEditor() const { return mSingleLineEditor; }
    bool IsUsingEditStack() const { return mUseEditStack; }

    virtual void SetReadOnly(bool readOnly);
    virtual void SetAlignment(Qt::Alignment alignment);

    // The item takes the validator; a null one is ignored.
    void SetValidator(QRegExpValidator* validator);
    void SetValidatorExpression(QRegExp& expression);
    QRegExpValidator* GetValidator() const { return mValidator; }

    void ClearSelection();
    // Fills the context menu with the item's own entries.
    void BuildContextMenu();
    QMenu* GetContextMenu() const { return mContextMenu; }
    QSignalMapper* GetCharacterMapper() const { return mCharacterMapper; }

    // Point sizes when true, pixel sizes when false, for every fragment but equations; the point sizes
    // in use before a change to pixels are remembered by position.
    void UpdateFonts(bool usePointSizes);

    void SetShowFocusFrame(bool show) { mShowFocusFrame = show; }
    void SetReportIdealSize(bool report) { mReportIdealSize = report; }
    void SetHeightFollowsDocument(bool follows) { mHeightFollowsDocument = follows; }
    void SetWidthFollowsDocument(bool follows) { mWidthFollowsDocument = follows; }
    void SetAdjustDocumentSize(bool adjust) { mAdjustDocumentSize = adjust; }
    void SetKeepSelectionOnFocusOut(bool keep) { mKeepSelectionOnFocusOut = keep; }
    void SetExtraSelections(const QVector<QAbstractTextDocumentLayout::Selection>& selections);
    double GetHorizontalScroll() const { return mHorizontalScroll; }
    bool IsCaretOn() const { return mCaretOn; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void setGeometry(const QRectF& rect) override;

    virtual QMimeData* CreateMimeDataFromSelection() const;
    virtual void InsertFromMimeData(const QMimeData* source);
    virtual bool CanInsertFromMimeData(const QMimeData* source) const;

    // The equation an object format holds; null for any other format.
    static QSharedPointer<QtMmlDocument> EquationOf(const QTextFormat& format);
    // Puts an equation object at the text cursor, in place of its selection.
    void InsertEquation(const QSharedPointer<QtMmlDocument>& equation);

signals:
    void DocumentPageSizeChanged(QSizeF size);
    void IdealSizeChanged(QSizeF size);
    void EnsureCursorVisible();
    void EnterPressed();
    void EscapePressed();
    void TabPressed();
    void DownArrowPressed();
    void EditingFinished();
    void copyAvailable(bool available);
    void CursorPositionChanged();
    void AboutToShowContextMenu(QMenu* contextMenu);
    void UndoRedoOccurred();
    void focused(bool hasFocus);

public slots:
    bool CanPaste();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void SlotInsertUnicodeChar(int hexValue);
    void SliderValueChanged(int value);
    void SlotEnsureCursorVisible();
    void SlotEditorSizeChanged(QSizeF size);
    virtual void SlotUndoCommandAdded();
    void UpdateLegacyFonts(bool isUsingLegacyFonts, bool isRecoverable);

protected:
    void timerEvent(QTimerEvent* event) override;
    bool sceneEvent(QEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF& constraint = QSizeF()) const override;

private:
    bool IsEditable() const;
    bool IsSelectable() const;
    bool HandleTouch(QEvent* event);
    bool ConvertFormat(QTextCharFormat& format, int position, bool usePointSizes);
    void ApplyScroll();
    void AfterInsert();
    static void RefusePaste(const QString& reason);

    bool mCaretOn = false;
    int mCaretTimer = -1;
    QMenu* mContextMenu;
    QSignalMapper* mCharacterMapper;
    bool mShowFocusFrame = false;
    bool mSingleLineEditor = false;
    bool mUseEditStack;
    bool mEditor = false;
    bool mReportIdealSize = false;
    bool mHeightFollowsDocument = false;
    bool mWidthFollowsDocument = false;
    bool mAdjustDocumentSize = false;
    double mHorizontalScroll = 0.0;
    int mVerticalScroll = 0;
    int mPressPosition = 0;
    bool mKeepSelectionOnFocusOut = false;
    QVector<QAbstractTextDocumentLayout::Selection> mExtraSelections;
    QRegExpValidator* mValidator = nullptr;
    QMap<int, int> mPointSizesByPosition;
};
