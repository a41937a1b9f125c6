// Message, confirmation, three-button and file-selection popups. Each is
// modal and runs on the main thread; a worker's call waits there for the
// answer. A test responder, when set, answers instead of the operator.
#include "platform/Files.h"
#include "platform/UiCore.h"
#include "platform/UiTesting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

struct PopupsState {
    PopupResponder responder;
};
PopupsState popups;

std::string Bytes(const char *text) { return text ? text : ""; }

// Patterns of a type list such as "*.csf;*.txt".
QStringList Patterns(const char *list)
{
    QStringList patterns;
    for (const QString &part : UICORE_Text(list).split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts))
        patterns << part;
    return patterns;
}

bool Matches(const QString &name, const QStringList &patterns)
{
    for (const QString &pattern : patterns)
        if (QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive).match(name).hasMatch())
            return true;
    return false;
}

int RunFileDialog(PopupRequest &request)
{
    QStringList patterns = Patterns(request.fileTypeList.c_str());
    // Folder and file names are the file system's bytes, not Latin-1 texts.
    QString spec = UICORE_PathText(request.defaultFileSpec.c_str());
    bool specIsPattern = spec.contains(QLatin1Char('*')) || spec.contains(QLatin1Char('?'));
    if (specIsPattern && !patterns.contains(spec))
        patterns.prepend(spec);
    QString start = UICORE_PathText(request.defaultDirectory.c_str());
    // Never the folder the program happened to be started in.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();

    QFileDialog dialog(nullptr, QString::fromLatin1(request.title.c_str()), start);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList filters;
    if (!patterns.isEmpty())
        filters << patterns.join(QLatin1Char(' '));
    if (!request.restrictExtension)
        filters << QStringLiteral("All files (*)");
    dialog.setNameFilters(filters);
    bool save = request.buttonLabel == VAL_SAVE_BUTTON;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.buttonLabel == VAL_LOAD_BUTTON ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const char *labels[] = {"OK", "Save", "Select", "Load"};
    if (request.buttonLabel >= VAL_OK_BUTTON && request.buttonLabel <= VAL_LOAD_BUTTON)
        dialog.setLabelText(QFileDialog::Accept, QString::fromLatin1(labels[request.buttonLabel]));
    if (!specIsPattern && !spec.isEmpty())
        dialog.selectFile(spec);
    if (request.restrictExtension && !patterns.isEmpty() && patterns.first().startsWith(QStringLiteral("*.")))
        dialog.setDefaultSuffix(patterns.first().mid(2));
    if (request.restrictDirectory) {
        QString home = QDir(start).absolutePath();
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, home](const QString &folder) {
            if (QDir(folder).absolutePath() != home)
                dialog.setDirectory(home);
        });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return VAL_NO_FILE_SELECTED;
    QString chosen = dialog.selectedFiles().first();
    if (request.restrictExtension && !patterns.isEmpty() && !Matches(QFileInfo(chosen).fileName(), patterns))
        return VAL_NO_FILE_SELECTED;
    request.path = QFile::encodeName(chosen).toStdString();
    return QFileInfo::exists(chosen) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

// Enter presses the button the operator moved the focus to, as everywhere
// on the desktop; until then, or once the focus has left it, only the
// popup's Enter button, if it has one, whatever button has the focus.
class OperatorEnterButton : public QObject {
public:
    OperatorEnterButton(QMessageBox *box, QPushButton *enter) : QObject(box), box(box), enter(enter) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (UICORE_OperatorFocuses(watched, event))
            Choose(qobject_cast<QPushButton *>(watched));
        else if (chosen && (watched == chosen ? UICORE_FocusLeaves(event) : event->type() == QEvent::FocusIn))
            Choose(nullptr);
        return false;
    }

private:
    // Makes the button chosen (none: the Enter button) the one Enter presses.
    // Only the default flag changes: the focus stays where it is.
    void Choose(QPushButton *button)
    {
        chosen = button;
        QPushButton *pressed = button ? button : enter;
        for (QAbstractButton *each : box->buttons())
            if (auto *push = qobject_cast<QPushButton *>(each))
                push->setDefault(push == pressed);
    }

    QMessageBox *box;
    QPushButton *enter;             // the popup's Enter button, null for none
    QPushButton *chosen = nullptr;  // the button the operator moved to
};

int RunGeneric(PopupRequest &request, int activeControl, int enterButton, int escapeButton, bool entry)
{
    QString title = QString::fromLatin1(request.title.c_str());
    QString message = QString::fromLatin1(request.message.c_str());
    if (entry) {
        // An entry field gives back what was typed; the first button confirms.
        bool ok = false;
        QString typed = QInputDialog::getText(nullptr, title, message, QLineEdit::Normal, QString(), &ok);
        request.response = typed.toLatin1().toStdString();
        return ok ? 1 : (escapeButton >= 1 && escapeButton <= 3 ? escapeButton : 2);
    }
    QMessageBox box(QMessageBox::NoIcon, title, message);
    QPushButton *buttons[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i)
        if (!request.buttons[i].empty()) {
            buttons[i] = box.addButton(UICORE_LabelText(QString::fromLatin1(request.buttons[i].c_str())),
                                       QMessageBox::ActionRole);
            // Only the operator's move of the focus makes a button the one
            // Enter presses, never the focus the popup opened with.
            buttons[i]->setAutoDefault(false);
        }
    QPushButton *enter = enterButton >= 1 && enterButton <= 3 ? buttons[enterButton - 1] : nullptr;
    auto *operatorChoice = new OperatorEnterButton(&box, enter);
    for (QPushButton *button : buttons)
        if (button)
            button->installEventFilter(operatorChoice);
    if (enter)
        box.setDefaultButton(enter);
    if (escapeButton >= 1 && escapeButton <= 3 && buttons[escapeButton - 1])
        box.setEscapeButton(buttons[escapeButton - 1]);
    if (activeControl >= 1 && activeControl <= 3 && buttons[activeControl - 1])
        buttons[activeControl - 1]->setFocus();
    box.exec();
    // The buttons lose the focus as they go: no choice is made then.
    delete operatorChoice;
    for (int i = 0; i < 3; ++i)
        if (buttons[i] && box.clickedButton() == buttons[i])
            return i + 1;
    return escapeButton >= 1 && escapeButton <= 3 ? escapeButton : 1;
}

// Shows the popup, or hands it to the responder; on the main thread. Once
// the program is asked to quit, the popup is not shown (or is closed) and
// the answer is the cancelled one.
template <typename Show>
int Ask(PopupRequest &request, int cancelled, Show &&show)
{
    if (PLATFORM_QuitRequested())
        return cancelled;
    const int answer = PLATFORM_OnMainThread([&]() -> int {
        if (PLATFORM_QuitRequested())
            return cancelled;
        if (popups.responder) {
            const int answer = popups.responder(request);
            if (answer != POPUP_SHOW)
                return answer;
        }
        if (!UICORE_Started())
            return UIE_NotInitialized;
        return show();
    });
    return PLATFORM_QuitRequested() ? cancelled : answer;
}

}  // namespace

void PLATFORM_SetPopupResponder(PopupResponder responder)
{
    PLATFORM_OnMainThread([&] { popups.responder = std::move(responder); });
}

int PLATFORM_OperatorChooseFile(const char *path)
{
    return PLATFORM_OnMainThread([&]() -> int {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return UIE_InvalidPanel;
        if (!path) {
            dialog->reject();
            return UIE_NoError;
        }
        // As the operator does: goes to the folder, types the name.
        const QFileInfo chosen(QString::fromUtf8(path));
        dialog->setDirectory(chosen.absolutePath());
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(chosen.fileName());
        else
            dialog->selectFile(chosen.fileName());
        static_cast<QDialog *>(dialog)->accept();  // the file dialog's own checks run
        return UIE_NoError;
    });
}

int PLATFORM_OperatorAnswerReplaceQuestion(bool replace, std::string *question)
{
    return PLATFORM_OnMainThread([&]() -> int {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QAbstractButton *answer = box ? box->button(replace ? QMessageBox::Yes : QMessageBox::No) : nullptr;
        if (!answer || !qobject_cast<QFileDialog *>(box->parentWidget()))
            return UIE_InvalidPanel;
        if (question)
            *question = box->text().toStdString();
        answer->click();
        return UIE_NoError;
    });
}

int MessagePopup(const char *title, const char *message)
{
    PopupRequest request;
    request.kind = POPUP_MESSAGE;
    request.title = Bytes(title);
    request.message = Bytes(message);
    return Ask(request, 0, [&] {
        QMessageBox::information(nullptr, UICORE_Text(title), UICORE_Text(message));
        return 0;
    });
}

int ConfirmPopup(const char *title, const char *message)
{
    PopupRequest request;
    request.kind = POPUP_CONFIRM;
    request.title = Bytes(title);
    request.message = Bytes(message);
    return Ask(request, 0, [&] {
        return QMessageBox::question(nullptr, UICORE_Text(title), UICORE_Text(message),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes
                   ? 1
                   : 0;
    });
}

int GenericMessagePopup(const char *title, const char *message, const char *button1, const char *button2,
                        const char *button3, char *responseBuffer, int maxResponseLength, int buttonAlignment,
                        int activeControl, int enterButton, int escapeButton)
{
    PopupRequest request;
    request.kind = POPUP_GENERIC;
    request.title = Bytes(title);
    request.message = Bytes(message);
    request.buttons = {Bytes(button1), Bytes(button2), Bytes(button3)};
    bool entry = responseBuffer && maxResponseLength > 0;
    const int cancelled = escapeButton >= 1 && escapeButton <= 3 ? escapeButton : 0;
    int chosen = Ask(request, cancelled,
                     [&] { return RunGeneric(request, activeControl, enterButton, escapeButton, entry); });
    if (entry) {
        size_t length = std::min(request.response.size(), (size_t)maxResponseLength);
        memcpy(responseBuffer, request.response.data(), length);
        responseBuffer[length] = '\0';
    }
    return chosen;
}

int FileSelectPopupEx(const char *defaultDirectory, const char *defaultFileSpec, const char *fileTypeList,
                      const char *title, int buttonLabel, int restrictDirectory, int restrictExtension,
                      char pathName[])
{
    PopupRequest request;
    request.kind = POPUP_FILE_SELECT;
    request.title = Bytes(title);
    request.defaultDirectory = Bytes(defaultDirectory);
    request.defaultFileSpec = Bytes(defaultFileSpec);
    request.fileTypeList = Bytes(fileTypeList);
    request.buttonLabel = buttonLabel;
    request.restrictDirectory = restrictDirectory;
    request.restrictExtension = restrictExtension;
    int result = Ask(request, VAL_NO_FILE_SELECTED, [&] { return RunFileDialog(request); });
    if (!pathName)
        return result;
    // Nothing chosen leaves the caller's path as it was.
    if (result <= VAL_NO_FILE_SELECTED || request.path.empty())
        return result < 0 ? result : VAL_NO_FILE_SELECTED;
    // A path that does not fit is refused, never cut short into another
    // file's name.
    if (request.path.size() >= MAX_PATHNAME_LEN) {
        char counts[128];
        snprintf(counts, sizeof counts, "The path chosen is too long: %zu bytes, where at most %d fit.\r\r",
                 request.path.size(), MAX_PATHNAME_LEN - 1);
        const std::string message = counts + ("[" + PLATFORM_PathDisplayText(request.path.c_str()) + "]");
        MessagePopup(title, message.c_str());
        return VAL_NO_FILE_SELECTED;
    }
    memcpy(pathName, request.path.c_str(), request.path.size() + 1);
    return result;
}
