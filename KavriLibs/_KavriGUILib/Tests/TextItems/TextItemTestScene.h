/*
 * Puts one text item into a graphics scene that no view shows, feeds it key events and records
 * which of its signals came. A test derives from the fixture, whose SetUp activates the scene and
 * then hands the item over to it; key events go straight to that item. A recorder built on the
 * item hears what it emits from then on, and can be emptied between two steps of a test.
 */
#pragma once
#include "ZTextItemWidget.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace KavriTest
{
// A text item in an active scene, taking keys as the scene hands them on.
class TextItemTestScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An item in an inactive scene reports no focus, and no window is there to activate this
        // one, so the event is sent by hand.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&scene, &activate);
        scene.addItem(item);
    }

    void Key(int key, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        scene.sendEvent(item, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        scene.sendEvent(item, &release);
    }

    void Type(const QString& text)
    {
        // 'a' and 'A' both give Qt::Key_A and differ only in the text sent along. A character
        // beyond ASCII goes out as key 0 with its text.
        for (const QChar c : text)
            Key(c.unicode() < 0x80 ? QKeySequence(QString(c))[0] : 0, QString(c));
    }

    QGraphicsScene scene;
    // Owned by the scene once SetUp has added it, so the fixture must not delete it.
    ZTextItemWidget* item = new ZTextItemWidget(nullptr, false);
};

// The item's signals, by name, with how often each came.
class TextItemSignals
{
public:
    explicit TextItemSignals(ZTextItemWidget* item)
        : mSpies{{"EnterPressed", new QSignalSpy(item, &ZTextItemWidget::EnterPressed)},
                 {"EscapePressed", new QSignalSpy(item, &ZTextItemWidget::EscapePressed)},
                 {"DownArrowPressed", new QSignalSpy(item, &ZTextItemWidget::DownArrowPressed)},
                 {"TabPressed", new QSignalSpy(item, &ZTextItemWidget::TabPressed)},
                 {"CursorPositionChanged", new QSignalSpy(item, &ZTextItemWidget::CursorPositionChanged)},
                 {"DocumentPageSizeChanged", new QSignalSpy(item, &ZTextItemWidget::DocumentPageSizeChanged)},
                 {"EnsureCursorVisible", new QSignalSpy(item, &ZTextItemWidget::EnsureCursorVisible)},
                 {"copyAvailable", new QSignalSpy(item, &ZTextItemWidget::copyAvailable)},
                 {"EditingFinished", new QSignalSpy(item, &ZTextItemWidget::EditingFinished)},
                 {"UndoRedoOccurred", new QSignalSpy(item, &ZTextItemWidget::UndoRedoOccurred)},
                 {"focused", new QSignalSpy(item, &ZTextItemWidget::focused)}}
    {
    }
    ~TextItemSignals()
    {
        for (const auto& spy : mSpies)
            delete spy.second;
    }
    // The destructor deletes the spies, so a copy would delete them a second time.
    TextItemSignals(const TextItemSignals&) = delete;
    TextItemSignals& operator=(const TextItemSignals&) = delete;

    // The names of the signals that came, in a fixed order.
    QStringList Heard() const
    {
        QStringList names;
        for (const auto& spy : mSpies)
        {
            if (!spy.second->isEmpty())
                names.append(QString::fromLatin1(spy.first));
        }
        return names;
    }
    int Count(const char* name) const
    {
        for (const auto& spy : mSpies)
        {
            if (qstrcmp(spy.first, name) == 0)
                return spy.second->count();
        }
        // An unknown name gives -1 and not 0, so a misspelt one cannot pass for a signal that
        // never came.
        return -1;
    }
    QSignalSpy* Spy(const char* name) const
    {
        for (const auto& spy : mSpies)
        {
            if (qstrcmp(spy.first, name) == 0)
                return spy.second;
        }
        return nullptr;
    }
    void Clear()
    {
        for (const auto& spy : mSpies)
            spy.second->clear();
    }

private:
    // Held by pointer because a QSignalSpy is a QObject and cannot be copied. The order here is
    // the order of Heard().
    std::vector<std::pair<const char*, QSignalSpy*>> mSpies;
};
} // namespace KavriTest
