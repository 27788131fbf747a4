/*
 * Collects the text drawn on a recording canvas between BeginDoc and EndDoc and hands it to the
 * system layer as one print job. FPrinting guards the order of calls: BeginDoc needs it false,
 * while NewPage, EndDoc and Abort need it true. The layer's recorded jobs can be read back as
 * lines, and TPrintJobAnswers decides during its lifetime whether a job succeeds.
 */
#include "platform/ui/Printers.h"

#include "platform/rtl/Numbers.h"

namespace {

constinit TPrinter* gPrinter = nullptr;

}  // namespace

// The job's text is read from the whole document when it ends: the
// printer's recording keeps every call.
TPrinter::TPrinter() : FCanvas(MakeOwned<TCanvas>()) { FCanvas->SetBackend(std::make_unique<TRecordingBackend>(0)); }

TPrinter::~TPrinter() = default;

void TPrinter::CheckPrinting(bool AValue) const {
  if (FPrinting != AValue) throw EPrinter(AValue ? "Printer is not currently printing" : "Printing in progress");
}

void TPrinter::BeginDoc() {
  CheckPrinting(false);
  FPrinting = true;
  FAborted = false;
  FPageNumber = 1;
  FCanvas->ClearRecords();
  FCanvas->SetDeviceSize(TSize{PageWidth(), PageHeight()});
}

void TPrinter::NewPage() {
  CheckPrinting(true);
  ++FPageNumber;
}

void TPrinter::EndDoc() {
  CheckPrinting(true);
  String text;
  for (const TCanvasRecord& r : FCanvas->Records()) {
    if (r.Kind != TCanvasRecord::ckText) continue;
    if (!text.empty()) text += '\n';
    text += r.Text;
  }
  // The job is closed before the layer is called, so an EPrinter for a failed job leaves the
  // printer ready for the next BeginDoc. The record only borrows the title and text, which both
  // outlive the call.
  FPrinting = false;
  FCanvas->ClearRecords();
  KeloPrintJobRecord job{FTitle.c_str(), uint32_t(FPageNumber), text.c_str(), 0};
  FPageNumber = 0;
  if (int32_t error = Sys().PrintJob(&job)) throw EPrinter("Printer error " + IntToStr(error));
}

void TPrinter::Abort() {
  CheckPrinting(true);
  FPrinting = false;
  FAborted = true;
  FPageNumber = 0;
  FCanvas->ClearRecords();
}

TPrinter* Printer() {
  if (!gPrinter) gPrinter = new TPrinter;
  return gPrinter;
}

void PrintersFinalize() {
  delete gPrinter;
  gPrinter = nullptr;
}

std::vector<TRecordedPrintJob> RecordedPrintJobs() {
  std::vector<TRecordedPrintJob> r;
  const KeloSysTable& s = Sys();
  for (uint32_t i = 0, n = s.PrintJobCount(); i < n; ++i) {
    KeloPrintJobRecord j{};
    if (!s.PrintJobAt(i, &j)) continue;
    TRecordedPrintJob job{j.Title, j.Pages, {}, j.Error};
    String text = j.Text;
    if (!text.empty()) {
      size_t from = 0;
      // Each line feed ends a line, and what follows the last one is a line too, so a text without
      // any gives a single line.
      for (size_t at; (at = text.find('\n', from)) != String::npos; from = at + 1)
        job.Lines.push_back(text.substr(from, at - from));
      job.Lines.push_back(text.substr(from));
    }
    r.push_back(std::move(job));
  }
  return r;
}

void ClearRecordedPrintJobs() { Sys().ClearPrintJobs(); }

TPrintJobAnswers::TPrintJobAnswers(std::vector<int32_t> answers) : FAnswers(answers.begin(), answers.end()) {
  Sys().SetPrintJobAnswerer(&TPrintJobAnswers::Answer, this, &FOldFn, &FOldData);
}

// Puts the previous answerer back, so nested objects must end in the reverse order of their
// creation.
TPrintJobAnswers::~TPrintJobAnswers() { Sys().SetPrintJobAnswerer(FOldFn, FOldData, nullptr, nullptr); }

int32_t TPrintJobAnswers::Answer(void* data, const KeloPrintJobRecord*) {
  auto* self = static_cast<TPrintJobAnswers*>(data);
  if (self->FAnswers.empty()) return 0;
  int32_t answer = self->FAnswers.front();
  self->FAnswers.pop_front();
  return answer;
}
