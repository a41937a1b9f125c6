// Report workers run against the real main panel: the file popup answers
// with a path in a temporary folder, message popups are recorded with their
// titles, and the PDF is read back with poppler's tools and checked by qpdf.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/ThreadsQueues.h"
#include "ReportUI.h"
#include "tests/support/MainPanelFixture.h"

struct RecordedPopup {
    PopupKind kind;
    std::string title;
    std::string message;
};

class ReportFixture : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        outputPath = tmp.File("report.pdf");
        PLATFORM_SetPopupResponder([this](PopupRequest &request) {
            recorded.push_back({request.kind, request.title, request.message});
            if (request.kind == POPUP_FILE_SELECT) {
                fileRequests.push_back(request);
                if (outputPath.empty())
                    return 0;  // VAL_NO_FILE_SELECTED
                request.path = outputPath;
                return 2;  // VAL_NEW_FILE_SELECTED
            }
            return 1;
        });
    }

    // TVX_KEEP_REPORTS=<folder> keeps each test's document there to look at.
    void TearDown() override
    {
        const char *keep = getenv("TVX_KEEP_REPORTS");
        if (keep && !outputPath.empty() && Exists(outputPath)) {
            const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
            Run("cp '" + outputPath + "' '" + keep + "/" + info->name() + ".pdf'");
        }
        MainWindowFixture::TearDown();
    }

    // Runs a report worker on a thread of its own while the main thread serves
    // its popups; onPopup gets the progress popup as soon as it is shown,
    // before the worker can go on (its next call waits for the main thread).
    static int RunWorker(ThreadFunctionPtr worker, void *data, const std::function<void(int)> &onPopup = {})
    {
        std::atomic<bool> done{false};
        int result = -1;
        std::thread thread([&] {
            result = worker(data);
            done = true;
        });
        bool seen = false;
        while (!done) {
            ProcessSystemEvents();
            const int active = GetActivePanel();
            if (!seen && active > 0 && active != ghMainPanel) {
                seen = true;
                if (onPopup)
                    onPopup(active);
            }
        }
        thread.join();
        ProcessSystemEvents();
        return result;
    }

    static std::string Run(const std::string &command)
    {
        std::string out;
        FILE *p = popen(command.c_str(), "r");
        if (!p)
            return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
        return out;
    }
    // Text of the PDF in reading order (one text per line where the layout has one).
    static std::string PdfText(const std::string &pdf) { return Run("pdftotext -raw '" + pdf + "' - 2>/dev/null"); }
    // The same with every run of blanks and line breaks as one space, so a
    // text that the layout wrapped still reads as one.
    static std::string PdfWords(const std::string &pdf)
    {
        std::string words;
        for (char c : PdfText(pdf)) {
            const bool blank = c == ' ' || c == '\n' || c == '\f' || c == '\t';
            if (!blank)
                words += c;
            else if (!words.empty() && words.back() != ' ')
                words += ' ';
        }
        return words;
    }
    static int PdfPages(const std::string &pdf)
    {
        const std::string info = Run("pdfinfo '" + pdf + "' 2>/dev/null");
        const size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : atoi(info.c_str() + at + 6);
    }
    static bool QpdfCheckPasses(const std::string &pdf)
    {
        return Run("qpdf --check '" + pdf + "' >/dev/null 2>&1; echo $?") == "0\n";
    }
    static int ImageCount(const std::string &pdf)
    {
        // Distinct image objects: a logo drawn on every page is stored once.
        const std::string list =
            Run("pdfimages -list '" + pdf + "' 2>/dev/null | tail -n +3 | awk '{print $11}' | sort -u | wc -l");
        return atoi(list.c_str());
    }
    static bool FontsEmbedded(const std::string &pdf)
    {
        // The "emb" column of every font line reads "yes".
        const std::string fonts = Run("pdffonts '" + pdf + "' 2>/dev/null");
        const size_t column = fonts.find(" emb ");
        if (column == std::string::npos)
            return false;
        size_t lines = 0;
        size_t at = fonts.find('\n', fonts.find('\n') + 1);
        while (at != std::string::npos && at + 1 < fonts.size()) {
            const size_t next = fonts.find('\n', at + 1);
            const std::string line = fonts.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            if (line.size() <= column + 4 || line.compare(column + 1, 3, "yes") != 0)
                return false;
            ++lines;
            at = next;
        }
        return lines > 0;
    }
    static size_t Count(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++n;
        return n;
    }
    static bool Exists(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    std::vector<RecordedPopup> Messages() const
    {
        std::vector<RecordedPopup> out;
        for (const RecordedPopup &p : recorded)
            if (p.kind == POPUP_MESSAGE)
                out.push_back(p);
        return out;
    }

    std::string outputPath;
    std::vector<RecordedPopup> recorded;
    std::vector<PopupRequest> fileRequests;
};
