// The error report's head, its details and the texts made from them.
#include "QorTrx/ExceptDlgReport.h"

#include "QorLX/QorLXUtils.h"
#include "QorTrx/ExceptDlgSystem.h"
#include "QorTrx/QorExceptDlg.h"
#include "QorTrx/QorStackUtils.h"
#include "ResStrings.h"
#include "rtl/Format.h"
#include "win/Files.h"
#include "win/Modules.h"

namespace ExceptDlg {

using rtl::WideString;
using rtl::WideStringView;

namespace {

TShellOpenProc g_shellOpen;

// What the ANSI memo would keep of a wide text.
WideString AnsiLine(WideStringView text) { return rtl::AnsiToWide(rtl::WideToAnsi(text)); }

WideString RsText(unsigned id) { return win::LoadResString(id); }

void AddSeparator(rtl::TQorStringList& report) { report.Add(ReportSeparator()); }

void AddStackBlock(rtl::TQorStringList& report, const rtl::Exception* current) {
    const win::TRecordedStack* stack = QorStackUtils::ExceptionStack(current);
    if (!stack) return;
    report.Add(rtl::Format(RsText(Res::RsStackList), {QorStackUtils::StackTimeText(*stack)}));
    for (const WideString& line : QorStackUtils::StackLines(*stack, false, true, true)) report.Add(AnsiLine(line));
    AddSeparator(report);
}

void AddControlBlock(rtl::TQorStringList& report, const std::vector<TReportControl>& controls) {
    if (controls.empty()) return;
    report.Add(RsText(Res::RsActiveControl));
    for (const TReportControl& control : controls)
        report.Add(AnsiLine(rtl::Format(u"%s \"%s\"", {rtl::W(control.ClassName), control.Name})));
    AddSeparator(report);
}

void AddSystemReportLines(rtl::TQorStringList& report) {
    if (!QorExceptDlg::SystemReportProc) return;
    rtl::TQorStringList lines;
    QorExceptDlg::SystemReportProc(lines);
    for (int i = 0; i < lines.Count(); ++i) report.Add(AnsiLine(lines[i]));
}

// The report as the bytes of an ANSI text file, each line ended by CR LF.
std::string AnsiReport(const rtl::TQorStringList& report) {
    std::string text;
    for (int i = 0; i < report.Count(); ++i) {
        text += rtl::WideToAnsi(report[i]);
        text += "\r\n";
    }
    return text;
}

void SaveAnsi(const WideString& fileName, const rtl::TQorStringList& report) {
    std::string bytes = AnsiReport(report);
    win::TQorFileStream file(fileName, win::fmCreate);
    file.WriteBuffer(bytes.data(), bytes.size());
}

} // namespace

WideString ReportSeparator() { return WideString(kReportWidth, kSeparatorChar); }

void AddReportHead(rtl::TQorStringList& report, const rtl::Exception& e, const WideString* threadName) {
    report.Add(rtl::Format(RsText(Res::RsExceptionClass), {rtl::W(e.ClassName())}));
    if (threadName)
        report.Add(AnsiLine(rtl::Format(RsText(Res::RsThread), {*threadName})));
    else
        report.Add(rtl::Format(RsText(Res::RsExceptionAddr), {e.ExceptAddr()}));
    AddSeparator(report);
}

void FillReport(rtl::TQorStringList& report, const rtl::Exception* current,
                const std::vector<TReportControl>& activeControls) {
    if (current) {
        const int at = report.Count() < 2 ? report.Count() : 2;
        report.Insert(at, AnsiLine(RsText(QorExceptDlg::Res::RsExceptionMsgPrefix) + current->Message()));
        if (auto* ole = dynamic_cast<const rtl::EOleSysError*>(current))
            report.Insert(at + 1, rtl::Format(RsText(QorExceptDlg::Res::RsOleExceptionCode), {ole->ErrorCode}));
    }
    AddStackBlock(report, current);
    AddSystemBlock(report);
    AddModuleBlock(report);
    AddControlBlock(report, activeControls);
    AddSystemReportLines(report);
}

WideString ReportText(WideStringView message, const rtl::TQorStringList& report) {
    WideString text(message);
    if (!rtl::EndsWith(text, u"\r\n")) text += u"\r\n";
    text += u"\r\n";
    for (int i = 0; i < report.Count(); ++i) {
        text += report[i];
        text += u"\r\n";
    }
    return text;
}

WideString SaveReportAttachment(const rtl::TQorStringList& report) { return SaveReportAttachment(report, {}); }

WideString SaveReportAttachment(const rtl::TQorStringList& report, const WideString& folder) {
    WideString fileName = (folder.empty() ? QorLXUtils::CreateTempFolder() : folder) + u"Error Details.txt";
    SaveAnsi(fileName, report);
    return fileName;
}

void SetShellOpenProc(TShellOpenProc proc) { g_shellOpen = std::move(proc); }

void ViewReport(const rtl::TQorStringList& report) {
    WideString fileName = QorLXUtils::CreateTempFileName(u".txt");
    SaveAnsi(fileName, report);
    if (g_shellOpen)
        g_shellOpen(fileName, SW_SHOW);
    else
        QorLXUtils::ShellOpen(fileName, {}, {}, SW_SHOW);
}

} // namespace ExceptDlg
