// The program's fixed texts: message-box texts, status lines, result and
// member names, and the texts of the result codes.
#pragma once

#include <cstddef>

extern const char *const apcTEXT_ErrorMessages[27];
extern const char *const apcTEXT_FMDTestResult[7];
extern const char *const apcTEXT_FMDTestResultShort[7];
extern const char *const apcTEXT_MemberType[5];
extern const char *const apcTEXT_MemberTypeShort[5];
extern const char *const apcTEXT_SurfaceCondition[5];
extern const char *const apcTEXT_SurfaceConditionShort[5];
extern const char *const apcTEXT_SurfacePreperation[4];
extern const char *const apcTEXT_GainMode[3];
extern const char *const apcTEXT_SystemTestResult[3];
extern const char *const apcTEXT_SystemTestFailureReason[11];
extern const char *const apcTEXT_ResultTextbox[6];
extern const char *const apcTEXT_SystemStatusMessages[7];
extern const char *const apcTEXT_CommsStatusMessages[5];
extern const char *const apcTEXT_StartTestMessages[5];
extern const char *const apcTEXT_MenuTestMessages[2];
extern const char *const apcTEXT_MenuConfigMessages[12];
extern const char *const apcTEXT_PPSCMessages[2];
extern const char *const apcTEXT_SystemTestMessages[2];
extern const char *const apcTEXT_SystemTestStartInfo[1];
extern const char *const pcTEXT_CommsSendToSubseaError;

// Shown in place of a table entry whose index is out of range.
extern const char *const pcTEXT_Unknown;

// The short application name, "TvxFMD".
const char *TEXT_GetAppName(void);

// Entry `index` of a table, or pcTEXT_Unknown when the index is out of range.
// Use it for every index that comes from a file or from the instrument.
template <std::size_t N>
inline const char *TEXT_Entry(const char *const (&table)[N], int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return pcTEXT_Unknown;
    return table[index];
}

// The text of a result code; pcTEXT_Unknown for a value outside the table.
const char *TEXT_ErrorMessage(int code);
