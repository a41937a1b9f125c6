// The system-test certificate: the stored system test as a PDF document.
#pragma once

#include "core/SystemTest.h"

enum {
    SYSTEMTESTREPORT_TEXTS = 11,
    SYSTEMTESTREPORT_TEXT_LEN = 100,
};

// Worker (thread-pool function; data is not used): copies the stored system
// test on the main thread, asks for the file, builds the certificate with a
// progress popup and writes it. Always 0.
int SYSTEMTESTREPORTPDF_GenerateReportThread(void *data);

// The certificate's eleven texts for a record, in document order.
void SYSTEMTESTREPORTPDF_BuildTexts(const SystemTestRecord *record,
                                    char texts[SYSTEMTESTREPORT_TEXTS][SYSTEMTESTREPORT_TEXT_LEN]);
// Default file name "SystemTest_%06ld_%d%m%y_%H%M.pdf" (local test time).
void SYSTEMTESTREPORTPDF_DefaultFileName(const SystemTestRecord *record, char *out, size_t size);
