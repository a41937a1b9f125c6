// The main window of MainWindowFixture with the start-up survey, its table
// built from the default columns, and an empty recent-survey list and
// submenu, as the program has them after start-up.
#pragma once

#include "survey/RecentSurveyList.h"
#include "survey/SurveyGrid.h"
#include "survey/Surveys.h"
#include "tests/support/MainPanelFixture.h"
#include "ui/MainMenu.h"

class SurveyTableFixture : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        SURVEYGRID_SetDefaultColumnSetup(gAppSettings.surveyGridColumns);
        RECENTSURVEYLIST_Initialise();
        SURVEYS_Init();
        SURVEYGRID_CreateSurveyTreeView();
        MAINMENU_UpdateRecentFileList();
    }
    void TearDown() override
    {
        SURVEYS_SetOperationInProgress(0);
        MainWindowFixture::TearDown();
    }
};
