// The printer: one per framework copy, drawing each job on a recording
// canvas. EndDoc hands the job to the system layer, which records it
// (title, pages, the texts drawn in order) and may fail it: a test or the
// host's script decides through the layer's print answerer. A failed job
// raises EPrinter from EndDoc; nothing is left printing either way.
#pragma once

#include <deque>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Graphics.h"

KELO_EXCEPTION(EPrinter, Exception);

class TPrinter : public TObject {
 public:
  TPrinter();
  ~TPrinter() override;

  // The page's drawing surface while a job is open.
  TCanvas* Canvas() const { return FCanvas.get(); }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& v) { FTitle = v; }
  // An A4 page at the screen's 96 dots per inch.
  Integer PageWidth() const { return 794; }
  Integer PageHeight() const { return 1123; }
  Integer PageNumber() const { return FPageNumber; }
  bool Printing() const { return FPrinting; }
  bool Aborted() const { return FAborted; }

  // EPrinter while a job is open.
  void BeginDoc();
  // EPrinter without an open job.
  void NewPage();
  // Hands the job over; EPrinter when the printer fails it.
  void EndDoc();
  // Drops the open job: nothing reaches the printer.
  void Abort();

 private:
  void CheckPrinting(bool AValue) const;
  TOwned<TCanvas> FCanvas;
  String FTitle;
  Integer FPageNumber = 0;
  bool FPrinting = false;
  bool FAborted = false;
};

// This copy's printer, made on first use.
TPrinter* Printer();
void PrintersFinalize();

// One recorded print job.
struct TRecordedPrintJob {
  String Title;
  uint32_t Pages = 0;
  std::vector<String> Lines;
  int32_t Error = 0;  // 0: printed
};
std::vector<TRecordedPrintJob> RecordedPrintJobs();
void ClearRecordedPrintJobs();

// Decides the jobs printed in its lifetime in order from its list (0
// prints, anything else fails the job with that error), then prints.
class TPrintJobAnswers {
 public:
  explicit TPrintJobAnswers(std::vector<int32_t> answers);
  ~TPrintJobAnswers();
  TPrintJobAnswers(const TPrintJobAnswers&) = delete;
  TPrintJobAnswers& operator=(const TPrintJobAnswers&) = delete;

 private:
  static int32_t Answer(void* data, const KeloPrintJobRecord* job);
  std::deque<int32_t> FAnswers;
  KeloPrintJobAnswerFn FOldFn = nullptr;
  void* FOldData = nullptr;
};
