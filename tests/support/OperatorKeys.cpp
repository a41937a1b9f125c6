// Keys through Qt's test events, which pass the shortcut map as real input
// does (see OperatorKeys.h).
#include "tests/support/OperatorKeys.h"

#include "platform/UiModel.h"
#include "platform/UserInterface.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

namespace {

// Returns the window's focused widget, or the window itself when nothing has focus. Returns null
// for an unknown panel.
QWidget *FocusTarget(int panel)
{
    UiPanel *found = UIMODEL_FindPanel(panel);
    if (!found)
        return nullptr;
    QWidget *focus = found->window->focusWidget();
    return focus ? focus : found->window;
}

}  // namespace

bool OperatorKey(int panel, int key, int modifiers)
{
    QWidget *target = FocusTarget(panel);
    if (!target)
        return false;
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Menu callbacks run once the menu's action is done, as after a click.
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    return true;
}

bool OperatorType(int panel, const char *utf8)
{
    // Going through UCS-4 makes a character outside the Basic Multilingual Plane one key event
    // rather than two surrogates.
    for (const char32_t character : QString::fromUtf8(utf8).toUcs4()) {
        // Looked up again for each character, since a typed character may move the focus.
        QWidget *target = FocusTarget(panel);
        if (!target)
            return false;
        const QString text = QString::fromUcs4(&character, 1);
        // For example, 'a' is sent as Qt::Key_A with the text "a".
        const char32_t upper = QChar::toUpper(character);
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key(upper), text, Qt::NoModifier);
    }
    // Queued meta-calls are delivered once, after all characters, so their callbacks have run on
    // return.
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    return true;
}

int FocusedControl(int panel)
{
    // Returns 0 for an unknown panel or when no widget has focus.
    UiPanel *found = UIMODEL_FindPanel(panel);
    QWidget *focus = found ? found->window->focusWidget() : nullptr;
    if (!focus)
        return 0;
    // The focus may sit on a child of a control's widget, so ancestors count too. The first match
    // in the order of controls wins.
    for (const auto &[number, control] : found->controls)
        if (control.widget && (control.widget == focus || control.widget->isAncestorOf(focus)))
            return number;
    return 0;
}
