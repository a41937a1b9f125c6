// Operator actions on modal panels: a modal dialog runs its own event loop,
// so the test queues what the operator does before opening it, and the
// action runs inside that loop once the dialog is on view.
#pragma once

#include <functional>
#include <string>

// Runs action on the main thread, inside its event processing, as soon as
// ready() holds; gives up after timeoutSeconds.
void TEST_OnMainThreadWhen(std::function<bool()> ready, std::function<void()> action,
                           double timeoutSeconds = 10.0);
// Runs action(panel) once the active panel is one with the given title.
void TEST_OnPanelShown(const std::string &title, std::function<void(int panel)> action,
                       double timeoutSeconds = 10.0);
// Title of the active panel; empty when there is none.
std::string TEST_ActivePanelTitle(void);
