// The survey side of the main window: a survey of thirty tests of mixed
// results, the column-selection and survey-details dialogs, the File menu
// open on its recent-survey submenu, and the Config menu.
#include "tools/screenshots/Shots.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/AppMain.h"
#include "core/AppSettings.h"
#include "platform/EventLoop.h"
#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "survey/RecentSurveyList.h"
#include "survey/SurveyDetailsCallbacks.h"
#include "survey/SurveyGrid.h"
#include "survey/SurveyGridColumnSelectPanel.h"
#include "survey/Surveys.h"
#include "tests/support/PanelOperator.h"
#include "ui/MainMenu.h"
#include "MainWindowUI.h"
#include "ResultsOutputUI.h"

namespace {

// Thirty tests along four legs, most dry, some flooded, one overridden, one
// partial and the last two still to be tested.
void MakeSurvey(void)
{
    // Zeroed so every field not filled below is empty; each snprintf with "%s" cuts the text to
    // its field's size.
    SurveyHeader header = {};
    snprintf(header.title, sizeof header.title, "%s", "Platform Bravo - Jacket Legs A & B");
    snprintf(header.client, sizeof header.client, "%s", "North Basin Operations");
    snprintf(header.location, sizeof header.location, "%s", "Block 21/7");
    snprintf(header.startDate, sizeof header.startDate, "%s", "14-Dec-2026");
    snprintf(header.surveyor, sizeof header.surveyor, "%s", "R. Hale");
    SURVEYS_Create(&header);
    // One result per test index, copied as they stand into t.result; the two trailing zeros are
    // the tests not yet run.
    const int results[30] = {2, 2, 2, 3, 2, 2, 2, 2, 4, 2, 2, 2, 5, 2, 2, 2, 2, 3, 2, 2,
                             2, 2, 2, 6, 2, 2, 2, 2, 0, 0};
    const char *const notes[4] = {"", "Marine growth removed", "", "Anode nearby"};
    // tm_year counts from 1900 and tm_mon from 0; tm_isdst = -1 lets mktime work out daylight
    // saving for local midnight.
    struct tm day = {};
    day.tm_year = 126;
    day.tm_mon = 11;
    day.tm_mday = 14;
    day.tm_isdst = -1;
    const time_t base = mktime(&day);  // 14-Dec-2026, midnight
    for (int i = 0; i < 30; ++i) {
        FmdTestRecord t = {};
        // Tests 0 to 14 go on leg A and 15 to 29 on leg B, five tests to each number 1 to 3; for
        // example i = 17 gives 17/15 = 1 and (17%15)/5 = 0, so "Leg B1".
        snprintf(t.location, sizeof t.location, "Leg %c%d", "AB"[i / 15], 1 + (i % 15) / 5);
        snprintf(t.testId, sizeof t.testId, "T%d", i + 1);
        // For example i = 7 gives 1 + 7%5 = 3 and 21%10 = 1, so "3.1 m".
        snprintf(t.positionAlongMember, sizeof t.positionAlongMember, "%d.%d m", 1 + i % 5, (i * 3) % 10);
        snprintf(t.notes, sizeof t.notes, "%s", notes[i % 4]);
        t.result = results[i];
        t.memberType = i % 5;
        // The diameters cycle through 500, 600, 700 and 800.
        t.memberDiameter = 500 + 100 * (i % 4);
        t.surfaceCondition = 1 + i % 4;
        t.surfacePreparation = (uint16_t)(i % 8);
        // Nine hours after the base, then seven minutes (420 s) apart; the last test, i = 29,
        // lands 44580 s in, at 12:23.
        const time_t when = base + 9 * 3600 + i * 420;
        struct tm local = {};
        localtime_r(&when, &local);
        // The broken-down local time is copied field by field into testTimeLocal in the order
        // listed here.
        const int fields[9] = {local.tm_sec,  local.tm_min,  local.tm_hour, local.tm_mday, local.tm_mon,
                               local.tm_year, local.tm_wday, local.tm_yday, local.tm_isdst};
        for (int k = 0; k < 9; ++k)
            t.testTimeLocal[k] = fields[k];
        SURVEYS_InsertTest(&t);
    }
    // The cursor and the grid are updated once, after all thirty inserts.
    SURVEYS_InsertCursor_Update();
    SURVEYGRID_RefreshCurrentSurvey();
}

bool SurveyTable(ShotsContext &context)
{
    MakeSurvey();
    SHOTS_Pump(0.3);
    return SHOTS_SavePanel(context, ghMainPanel, "survey-table");
}

// Saves a picture of the dialog that the call opens, then ends it with the
// control given.
bool ShootDialog(ShotsContext &context, const std::string &name, int endControl,
                 const std::function<int()> &open)
{
    bool saved = false;
    // The operator is set up before open() so its callback acts on the dialog that open() shows:
    // after a short pump it saves the picture and ends the dialog with endControl.
    PanelOperator shoot([&](int panel) {
        SHOTS_Pump(0.2);
        saved = SHOTS_SavePanel(context, panel, name);
        PLATFORM_OperatorCommit(panel, endControl);
        return true;
    });
    // open()'s result is ignored, and saved stays false if the callback never ran.
    open();
    return saved;
}

bool ColumnSelect(ShotsContext &context)
{
    // The surface column is hidden so the dialog shows one box unticked; afterwards it is set
    // visible again rather than put back to its earlier value.
    gAppSettings.surveyGridColumns[SURVEY_COLUMN__SURFACE].visible = 0;
    const bool saved = ShootDialog(context, "column-select", COLUMNSELECT_ColumnSelectCancelButton,
                                   [] { return SURVEYGRIDCOLUMNSELECT_LoadPanel(); });
    gAppSettings.surveyGridColumns[SURVEY_COLUMN__SURFACE].visible = 1;
    return saved;
}

bool SurveyDetails(ShotsContext &context)
{
    return ShootDialog(context, "survey-details", SURVEYDETAILS_SurveyDetailsCancelButton,
                       [] { return SDC_LoadPanel(SURVEY_Get(), 1); });
}

// The menu at a position of the main window's menu bar, and that window.
QMenu *MainMenu(int position, QWidget **window)
{
    // Takes the first visible top-level widget whose menu bar has a menu at that position; when
    // none matches it returns null and leaves *window unset.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        QMenuBar *bar = w->isVisible() ? w->findChild<QMenuBar *>() : nullptr;
        if (bar && bar->actions().size() > position && bar->actions().at(position)->menu()) {
            *window = w;
            return bar->actions().at(position)->menu();
        }
    }
    return nullptr;
}

bool SaveMenuPicture(ShotsContext &context, const QPixmap &picture, const char *name)
{
    const std::string path = context.outDir + "/" + name + ".png";
    if (!picture.save(QString::fromStdString(path), "PNG"))
        return false;
    printf("%s\n", path.c_str());
    return true;
}

// The main window with its File menu open on the recent-survey submenu. The
// menus are windows of their own, so the picture is put together from the
// window and the two menus at the places they open.
bool FileMenu(ShotsContext &context)
{
    const char *const names[] = {"Platform Bravo - Jacket Legs A & B.csf", "Platform Alpha Conductors.csf",
                                 "Riser Survey 2026-11.csf"};
    for (int i = 2; i >= 0; --i)
        RECENTSURVEYLIST_AddSurveyToList((context.dataDir + "/Surveys/" + names[i]).c_str());
    MAINMENU_UpdateRecentFileList();
    SHOTS_Pump(0.2);

    QWidget *window = nullptr;
    QMenu *file = MainMenu(0, &window);
    if (!file)
        return false;
    QMenuBar *bar = window->findChild<QMenuBar *>();
    // The point under the first menu-bar item, in window coordinates; it is turned into screen
    // coordinates for the popup and used as it stands when painting the picture.
    const QPoint fileAt = bar->mapTo(window, bar->actionGeometry(bar->actions().first()).bottomLeft());
    file->popup(window->mapToGlobal(fileAt));
    SHOTS_Pump(0.2);
    QMenu *recent = nullptr;
    QRect recentRect;
    // The last action with a submenu and "Recent" in its text wins, and it is highlighted so the
    // File menu shows it as selected.
    for (QAction *a : file->actions())
        if (a->menu() && a->text().contains(QStringLiteral("Recent"))) {
            recent = a->menu();
            recentRect = file->actionGeometry(a);
            file->setActiveAction(a);
        }
    if (!recent)
        return false;
    // The submenu is placed against the File menu's right edge, 4 pixels in, level with its own
    // action.
    const QPoint recentAt(fileAt.x() + file->width() - 4, fileAt.y() + recentRect.top());
    recent->popup(window->mapToGlobal(recentAt));
    SHOTS_Pump(0.2);

    // The painter is scoped so it has finished with the pixmap before the picture is saved.
    QPixmap picture = window->grab();
    {
        QPainter painter(&picture);
        painter.drawPixmap(fileAt, file->grab());
        painter.drawPixmap(recentAt, recent->grab());
    }
    // Both menus are hidden and events pumped so the next scene starts with no menu open.
    recent->hide();
    file->hide();
    SHOTS_Pump(0.1);
    return SaveMenuPicture(context, picture, "file-menu");
}

// The Config menu open, with its access keys.
bool ConfigMenu(ShotsContext &context)
{
    QWidget *window = nullptr;
    QMenu *config = MainMenu(3, &window);
    if (!config)
        return false;
    QMenuBar *bar = window->findChild<QMenuBar *>();
    // MainMenu already checked that the bar has more than three actions, so at(3) is in range.
    const QPoint at = bar->mapTo(window, bar->actionGeometry(bar->actions().at(3)).bottomLeft());
    config->popup(window->mapToGlobal(at));
    SHOTS_Pump(0.2);
    QPixmap picture = window->grab();
    {
        QPainter painter(&picture);
        painter.drawPixmap(at, config->grab());
    }
    config->hide();
    SHOTS_Pump(0.1);
    return SaveMenuPicture(context, picture, "config-menu");
}

}  // namespace

TVXSHOTS_SCENE("30-survey-table", SurveyTable);
TVXSHOTS_SCENE("31-column-select", ColumnSelect);
TVXSHOTS_SCENE("32-survey-details", SurveyDetails);
TVXSHOTS_SCENE("33-file-menu", FileMenu);
TVXSHOTS_SCENE("34-config-menu", ConfigMenu);
