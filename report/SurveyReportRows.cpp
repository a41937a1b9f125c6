// Turns a logged FMD test into the survey report's row texts and graph
// values. Pure functions of the record; any thread.
#include "report/SurveyReportRows.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/TextStrings.h"

namespace {

// Conversion from millimetres to inches for sizes, graph ranges and markers.
const double kMmPerInch = 25.4;

// The overridden result counts as flooded too, so an overridden row has both flooded and
// overridden set.
bool IsFlooded(int result)
{
    return result == FMD_RESULT__FLOODED || result == FMD_RESULT__PARTIALLY_FLOODED ||
           result == FMD_RESULT__FLOODED_OVERRIDDEN;
}

int Inch(const FmdTestRecord *r) { return (r->flags & FMDTEST_FLAG__UNITS_INCH) ? 1 : 0; }

// A fixed text field, which may fill its width without a terminator.
int Width(const char *field, size_t width) { return int(strnlen(field, width)); }

// No known bit gives entry 0. Otherwise bits 0 to 2 each add entries 1 to 3, each ended by '\r'.
void Preparation(uint16_t bits, char *out, size_t size)
{
    if ((bits & (SURFACE_PREP__HAMMERING | SURFACE_PREP__FILING | SURFACE_PREP__GRINDING)) == 0) {
        snprintf(out, size, "%s", apcTEXT_SurfacePreperation[0]);
        return;
    }
    out[0] = '\0';
    size_t used = 0;
    for (int bit = 0; bit < 3; ++bit) {
        // snprintf returns the untruncated length, so used can pass size once the text is cut.
        // Skipping then keeps size - used from wrapping round.
        if ((bits & (1u << bit)) == 0 || used >= size)
            continue;
        const int n = snprintf(out + used, size - used, "%s\r", apcTEXT_SurfacePreperation[bit + 1]);
        used += n > 0 ? size_t(n) : 0;
    }
}

}  // namespace

void SURVEYREPORT_BuildRow(const FmdTestRecord *r, SurveyReportRow *row)
{
    memset(row, 0, sizeof *row);
    if (r->result != FMD_RESULT__NOT_RUN) {
        const int32_t *t = r->testTimeLocal;
        // testTimeLocal is in struct tm order. The year is printed as years since 2000, so 124
        // gives "24".
        snprintf(row->dateTime, sizeof row->dateTime, "%02d:%02d:%02d %02d/%02d/%02d\r", t[2], t[1], t[0], t[3],
                 t[4] + 1, t[5] + 1900 - 2000);
    } else {
        snprintf(row->dateTime, sizeof row->dateTime, "--:--:-- --/--/--");
    }
    // The precision bounds the read to the field's width, since the field may lack a terminator.
    snprintf(row->location, sizeof row->location, "%.*s", Width(r->location, sizeof r->location), r->location);
    snprintf(row->testId, sizeof row->testId, "%.*s", Width(r->testId, sizeof r->testId), r->testId);
    row->inch = Inch(r);
    if (row->inch)
        snprintf(row->memberSize, sizeof row->memberSize, "%1.0f %s", double(r->memberDiameter) / kMmPerInch, "in");
    else
        snprintf(row->memberSize, sizeof row->memberSize, "%1.0f %s", double(r->memberDiameter), "mm");
    row->result = TEXT_Entry(apcTEXT_FMDTestResult, r->result);
    row->memberType = r->memberType;
    const int positionWidth = Width(r->positionAlongMember, sizeof r->positionAlongMember);
    // Horizontal members add the clock position on a second line.
    if (r->memberType == MEMBER_TYPE__HORIZONTAL)
        snprintf(row->position, sizeof row->position, "%.*s\nat %1d O'Clock", positionWidth, r->positionAlongMember,
                 int(r->clockPosition));
    else
        snprintf(row->position, sizeof row->position, "%.*s", positionWidth, r->positionAlongMember);
    row->surfaceCondition = TEXT_Entry(apcTEXT_SurfaceConditionShort, r->surfaceCondition);
    Preparation(r->surfacePreparation, row->preparation, sizeof row->preparation);

    // Reason and notes together may be longer than the text: cut to fit.
    const int notesWidth = Width(r->notes, sizeof r->notes);
    if (r->result == FMD_RESULT__FLOODED_OVERRIDDEN)
        snprintf(row->remarks, sizeof row->remarks, "User Overridden Flooded.\nReason = %.*s.\n%.*s",
                 Width(r->overrideReason, sizeof r->overrideReason), r->overrideReason, notesWidth, r->notes);
    else
        snprintf(row->remarks, sizeof row->remarks, "%.*s", notesWidth, r->notes);

    // A zero time leaves the text empty, from the memset above.
    if (r->systemTestTime != 0) {
        const time_t when = r->systemTestTime;
        struct tm local {};
        localtime_r(&when, &local);
        strftime(row->systemTestTime, sizeof row->systemTestTime, "%d-%b-%y at %H:%M\r", &local);
    }
    row->flooded = IsFlooded(r->result) ? 1 : 0;
    row->overridden = r->result == FMD_RESULT__FLOODED_OVERRIDDEN ? 1 : 0;
}

int SURVEYREPORT_HasAScans(const FmdTestRecord *r) { return r->result != FMD_RESULT__NOT_RUN; }

int SURVEYREPORT_GraphCount(const FmdTestRecord *r)
{
    // Zero or negative counts give no graphs; larger counts are capped at FMDTEST_MAX_CYCLES.
    if (r->cyclesReceived <= 0)
        return 0;
    return r->cyclesReceived < FMDTEST_MAX_CYCLES ? r->cyclesReceived : FMDTEST_MAX_CYCLES;
}

void SURVEYREPORT_BuildGraph(const FmdTestRecord *r, int slot, SurveyReportGraph *g)
{
    memset(g, 0, sizeof *g);
    // An out-of-range slot returns the zeroed graph and reads no cycle.
    if (slot < 0 || slot >= FMDTEST_MAX_CYCLES)
        return;
    const FmdCycleResult &cycle = r->cycles[slot];
    g->inch = Inch(r);
    // Whole millimetres, and whole inches in inch mode.
    const uint64_t range = uint64_t(r->memberDiameter) * 13u / 10u;
    g->xRange = g->inch ? double(uint64_t(double(range) / kMmPerInch)) : double(range);
    // The marker is converted but not rounded, so it can fall between whole-unit ticks.
    g->marker = g->inch ? double(r->maxFloodedPosition) / kMmPerInch : double(r->maxFloodedPosition);
    const uint16_t gain = uint16_t(cycle.gainDb);
    // The cycle index selects the gain-mode text used in the title.
    const uint16_t mode = uint16_t(cycle.cycleIndex);
    snprintf(g->title, sizeof g->title, "Test %d; Gain %d dB %s", slot + 1, int(gain),
             TEXT_Entry(apcTEXT_GainMode, mode));
    for (int i = 0; i < ASCAN_SAMPLES; ++i)
        g->samples[i] = cycle.aScan[i];
}
