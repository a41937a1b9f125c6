// The report generator: two document classes, the survey report and the
// system-test certificate, driven call by call and laid out when
// GenerateFile runs.
//
// Every method function takes the instance first, then the method's own
// parameters, then an out-integer for the method's return value and an
// out-handle for the exception it raised. Status: 0 or positive when the
// method ran; negative when it did not, or when it raised an exception (the
// exception handle then says why).
#pragma once

#include <cstddef>

#include "platform/SafeFile.h"

typedef struct PagimorObject *Pagimor_SurveyReport;
typedef struct PagimorObject *Pagimor_SystemTestCertificate;
typedef struct PagimorException *CDotNetHandle;
// The certificate's unused details method takes a document object.
typedef struct PagimorObject *MigraDoc_DocumentObjectModel_Document;

enum {
    PAGIMOR_E_NOT_LOADED = -1,     // Initialize_Pagimor has not run
    PAGIMOR_E_NULL_INSTANCE = -2,  // no instance, or one of the other class
    PAGIMOR_E_EXCEPTION = -3,      // the method raised an exception
    PAGIMOR_E_OUT_OF_MEMORY = -4,
    PAGIMOR_E_STOPPED = -5,        // GenerateFile was stopped by the instance's write stop; no file, no exception
};

enum { PAGIMOR_ASCAN_SAMPLES = 640 };

// Loads the generator unless loaded: 0 when already loaded, else the load's status.
int Initialize_Pagimor(void);
// Unloads it: 0 when not loaded, else the status (the handle is then cleared).
int Close_Pagimor(void);

int Pagimor_SurveyReport__Create(Pagimor_SurveyReport *instance, CDotNetHandle *exception);
int Pagimor_SystemTestCertificate__Create(Pagimor_SystemTestCertificate *instance, CDotNetHandle *exception);

// Title, report number, identification text.
int Pagimor_SurveyReport_CreateDocument(Pagimor_SurveyReport instance, const char *title, const char *reportNumber,
                                        const char *identification, int *returnValue, CDotNetHandle *exception);
// The ten survey header texts, then the number of tests.
int Pagimor_SurveyReport_AddSurveyDetails(Pagimor_SurveyReport instance, const char *title, const char *client,
                                          const char *location, const char *assetReference,
                                          const char *surveyCompany, const char *startDate, const char *endDate,
                                          const char *reportNumber, const char *surveyor, const char *notes,
                                          int numberOfTests, int *returnValue, CDotNetHandle *exception);
// Two spare texts, instrument model, serial number; the six counts.
int Pagimor_SurveyReport_AddTestResultSummary(Pagimor_SurveyReport instance, const char *text1, const char *text2,
                                              const char *model, const char *serialNumber, int count, int total,
                                              int flooded, int overridden, int partial, int dry, int *returnValue,
                                              CDotNetHandle *exception);
// One test row.
int Pagimor_SurveyReport_AddTestResults(Pagimor_SurveyReport instance, const char *dateTime, const char *location,
                                        const char *testId, const char *memberSize, const char *result,
                                        int memberType, const char *position, const char *spare1,
                                        const char *surfaceCondition, const char *surfacePreparation,
                                        const char *spare2, const char *remarks, const char *systemTestTime,
                                        int testNumber, int inch, int tested, int flooded, int overridden,
                                        int *returnValue, CDotNetHandle *exception);
// Closes the document's text sections; A-scans and the logo may follow.
int Pagimor_SurveyReport_RenderMigraDocument(Pagimor_SurveyReport instance, int *returnValue,
                                             CDotNetHandle *exception);
// Starts the A-scan group of a test: location, ID, test number.
int Pagimor_SurveyReport_CreateNewAScanGroup(Pagimor_SurveyReport instance, const char *location, const char *testId,
                                             int testNumber, int *returnValue, CDotNetHandle *exception);
// Adds a graph to the group of the test number.
int Pagimor_SurveyReport_AddAScanGraph(Pagimor_SurveyReport instance, int testNumber, const char *title,
                                       double xRange, double floodedMarker, int inch, const int *samples,
                                       size_t numberOfSamples, int *returnValue, CDotNetHandle *exception);
// The JPEG logo; an unreadable image raises an exception and is left out.
int Pagimor_SurveyReport_AddReportLogoJPG(Pagimor_SurveyReport instance, const char *path, int *returnValue,
                                          CDotNetHandle *exception);
// Lays out and writes the whole document to path.
int Pagimor_SurveyReport_GenerateFile(Pagimor_SurveyReport instance, const char *path, int flags, int *returnValue,
                                      CDotNetHandle *exception);

// The eleven certificate texts.
int Pagimor_SystemTestCertificate_CreateDocument(Pagimor_SystemTestCertificate instance, const char *text1,
                                                 const char *text2, const char *text3, const char *text4,
                                                 const char *text5, const char *text6, const char *text7,
                                                 const char *text8, const char *text9, const char *text10,
                                                 const char *text11, int *returnValue, CDotNetHandle *exception);
// Not used by the program; accepted and ignored.
int Pagimor_SystemTestCertificate_AddSystemTestDetails(Pagimor_SystemTestCertificate instance,
                                                       MigraDoc_DocumentObjectModel_Document document,
                                                       const char *text1, const char *text2, const char *text3,
                                                       const char *text4, const char *text5, const char *text6,
                                                       const char *text7, const char *text8, const char *text9,
                                                       const char *text10, int *returnValue,
                                                       CDotNetHandle *exception);
// Not used by the program; accepted and ignored.
int Pagimor_SystemTestCertificate_CreateNewAScanGroup(Pagimor_SystemTestCertificate instance, int *returnValue,
                                                      CDotNetHandle *exception);
int Pagimor_SystemTestCertificate_AddAScanGraph(Pagimor_SystemTestCertificate instance, const char *title,
                                                double xRange, double floodedMarker, int inch, const int *samples,
                                                size_t numberOfSamples, int *returnValue, CDotNetHandle *exception);
int Pagimor_SystemTestCertificate_AddReportLogoJPG(Pagimor_SystemTestCertificate instance, const char *path,
                                                   int *returnValue, CDotNetHandle *exception);
int Pagimor_SystemTestCertificate_RenderMigraDocument(Pagimor_SystemTestCertificate instance, int *returnValue,
                                                      CDotNetHandle *exception);
int Pagimor_SystemTestCertificate_GenerateFile(Pagimor_SystemTestCertificate instance, const char *path, int flags,
                                               int *returnValue, CDotNetHandle *exception);

// The message of an exception handle ("" for none), bounded by size.
void PAGIMOR_GetExceptionMessage(CDotNetHandle exception, char *message, size_t size);
// Releases an exception handle (null is fine).
void PAGIMOR_DiscardException(CDotNetHandle exception);
// Releases an instance of either class (null is fine).
void PAGIMOR_DiscardInstance(struct PagimorObject *instance);
// What the instance's GenerateFile asks while it lays out and writes the
// file (see PLATFORM_WritePdfDocument): a stop ends it with
// PAGIMOR_E_STOPPED, leaving no new file and an older one as it was.
void PAGIMOR_SetWriteStop(struct PagimorObject *instance, PlatformWriteStop stop);
