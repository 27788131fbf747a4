// A deterministic simulation of insurance sales at one to three tills over
// one host database and one centre, driven by a seed.
//
//   YbTillsSim KELOHOST PLUGIN [--seeds A-B | --seed N | --random N]
//              [--jobs J] [--fault-seeds SEED:KIND[:fails],...] [--expect-fail SEED:KIND,...]
//              [--skip KIND,...]
//              [--verbose] [--keep] [--exec] [--coverage]
//
// --keep keeps each worker's folder, holding the last seed it ran; --exec
// starts every till as a kelohost process of its own (slow), to check that
// a seed runs the same as with tills forked from a server.
//
// Each till is a "kelohost run PLUGIN - -" process of its own copy of the
// plug-in (its own PlugData and settlement journal), fed one step at a time
// on its standard input: the simulation is the scheduler, so a seed replays
// exactly and a till killed is a real SIGKILL. Cashiers open sales, read the
// right or another person's card, pre-settle, settle, save, clear the card,
// reverse by bill or by settlement number, close or lose the till; the
// centre's and the host's replies are lost before or after their work (the
// host's and the centre's in one step too) and answers arrive cut or
// changed. Cashiers do what the messages tell them, taking one of the ways
// where a message names several. After every step the host's and the
// centre's tables are checked against what sales and settlements may look
// like: whose settlement pays each bill, what a reversal cancelled, the
// cash a message had collected, a cash save refused. At the end every till
// opens again, each customer comes back once and follows every message,
// and each person must be able to settle again.
//
// Texts here are UTF-8: this program reads kelohost's output and the
// databases, both UTF-8.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using std::string;

// ---- the seeded choice -------------------------------------------------------------------

struct TSimRng {
  uint64_t S;
  explicit TSimRng(uint64_t seed) : S(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t Next() {
    uint64_t z = (S += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return n <= 0 ? 0 : int(Next() % uint64_t(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& v) { return v[size_t(Below(int(v.size())))]; }
};

// ---- small helpers -----------------------------------------------------------------------

bool StartsWith(const string& s, const string& p) { return s.compare(0, p.size(), p) == 0; }
bool Has(const string& s, const string& p) { return s.find(p) != string::npos; }

double Cents(double v) { return std::round(v * 100) / 100; }
bool SameMoney(double a, double b) { return std::fabs(a - b) < 0.005; }
string Money(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.2f", Cents(v) == 0 ? 0.0 : Cents(v));
  return b;
}

// A message with its numbers and codes taken out, for coverage.
string Shape(const string& text) {
  static const std::regex settle("JS[0-9]{8}"), sale("LS-[-A-Z0-9]+"), num("[0-9]+(\\.[0-9]+)?"),
      person("参保人[0-9#]+");
  string s = std::regex_replace(text, settle, "JS#");
  s = std::regex_replace(s, sale, "LS#");
  s = std::regex_replace(s, num, "#");
  // The first clause names the case well enough.
  size_t cut = s.size();
  for (const char* stop : {"！", "。", "，"})
    if (size_t at = s.find(stop); at != string::npos && at >= 12) cut = std::min(cut, at);
  return s.substr(0, std::min(cut, size_t(150)));
}

// ---- the databases -------------------------------------------------------------------------

using TSimRow = std::vector<string>;

// Connections stay open through a seed (a seed asks after every step);
// they are closed before its databases are replaced.
std::map<string, sqlite3*>& SimConnections() {
  static std::map<string, sqlite3*> open;
  return open;
}

void SimCloseDatabases() {
  for (auto& [file, db] : SimConnections()) sqlite3_close(db);
  SimConnections().clear();
}

std::vector<TSimRow> SimQuery(const string& file, const string& sql) {
  std::vector<TSimRow> rows;
  sqlite3*& db = SimConnections()[file];
  if (!db) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 ||
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
      return rows;
    }
    sqlite3_busy_timeout(db, 10000);
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      TSimRow r;
      for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        r.push_back(t ? reinterpret_cast<const char*>(t) : "");
      }
      rows.push_back(std::move(r));
    }
  }
  sqlite3_finalize(st);
  return rows;
}

// ---- the world -------------------------------------------------------------------------------

struct TSimPool;

struct TSimOptions {
  string Kelohost, Plugin, Centre;
  TSimPool* Pool = nullptr;  // the worker's till servers and folder
  bool Verbose = false;
  bool Keep = false;
  bool Exec = false;  // tills started by exec, not forked from a server
  std::set<string> Skip;  // kinds of checks only counted
  string Base;  // the scratch folder holding one copy of the libraries
};

// A sale as a cashier opened it: one per "sale new".
struct TSimSale {
  int Id = 0;
  int Till = 0;
  string Code;
  double Total = 0;
  bool Saved = false;
  bool Gone = false;          // dropped unsaved (new sale, till closed)
  string Customer;            // the person whose goods these are
  std::set<string> Settled;   // settlements the centre confirmed for it
  string PreSerial;           // the last pre-settlement the centre holds
  std::set<string> PreSerials;  // every pre-settlement taken for it
  std::set<string> Offered;     // insurance parts handed out for it
  bool PreOk = false;         // the last pre-settlement was taken
  double CashCollected = -1;  // what the cashier took in cash, when told
  bool SettledHere = false;   // ssBalance answered True for it
  string SettledPerson;       // the card read when it did
  double Held = 0;            // the insurance payment the till's sale holds
  double Owed = 0;            // cash collected later, as a message told
  double OwedBase = -1;       // the books' cash before that message
};

struct TSimAdvice {
  // aSaveOrCancel: save the settlement's sale, or cancel the settlement
  // (Arg) when it will not be saved; aOwed: collect Cash for bill Arg, or
  // reverse that bill; aReadCard: read person Arg's card.
  enum TKind { aCancel, aSave, aCollect, aRetryCard, aRetryCancel, aSaveOrCancel, aOwed, aReadCard } Kind;
  string Arg;     // settlement number, sale number
  double Cash = 0;
  string Text;    // the message that gave it
  int Sale = -1;  // the sale open when it was given
  bool BySettlement = false;  // a cancel to run again: how it looks up Arg
  // aSaveOrCancel: the sale named, if any; aReadCard: the settlement whose
  // till reads; aRetryCard: "drop" when dropping the sale is the other way.
  string Bill = {};
  double Base = -1;       // aOwed: the bill's cash in the books before the message
  // aReadCard: only for that settlement to take its bill; nothing is
  // reversed after it.
  bool LinkOnly = false;
};

struct TSimTill {
  int No = 0;
  string Dir, Lib;
  pid_t Pid = 0;
  int In = -1;
  int Out = -1;
  string Pending;            // read and not yet taken as lines
  bool Running = false;
  string Shown;              // the form waiting for input
  int Starts = 0;
  int Sale = -1;             // index of the open sale
  int Lost = -1;             // the sale open when the till last ended
  string Card;               // the person whose card was read
  std::deque<TSimAdvice> Todo;
  std::vector<std::vector<string>> Scripts;  // the steps of each start
};

// A worker's tills: one folder reused by every seed it runs, with a
// "kelohost fork" server per till slot that has that slot's plug-in loaded,
// so a till starts as a fork instead of loading some forty libraries.
// Each seed begins from the host and centre databases as a first start
// left them (kept once as templates) and from empty plug-in folders, so a
// seed replays the same alone or after others.
struct TSimPool {
  struct TServer {
    pid_t Pid = 0;
    int In = -1, Out = -1;
    string Pending;
  };
  string Dir;
  std::vector<TServer> Servers;       // by till slot
  std::map<pid_t, int> Exits;         // wait statuses reported, not yet taken
  bool Templates = false;
  int Fifo = 0;

  ~TSimPool() { Close(); }
  // Ends the servers (their tills ended already).
  void Close();
  // The slot's server, started on first use.
  TServer& Server(const TSimOptions& o, int slot);
  string Line(TServer& s);
  // The wait status of a till the slot's server started.
  int WaitExit(const TSimOptions& o, int slot, pid_t pid);
};

struct TSimSettlement {
  string Id, Person, State;
  double Total = 0, Pooled = 0, Account = 0, Cash = 0;
};

// A saved sale as the host holds it.
struct TSimBill {
  string Code;
  double Insurance = 0, Cash = 0;
  string SettleID;  // linked, live row
  bool Reversed = false;
};

class TSimWorld {
 public:
  // only: the one kind of check that fails the run ("" for all).
  TSimWorld(const TSimOptions& o, uint64_t seed, bool keepScripts, const string& only)
      : FOpt(o), FSeed(seed), FRng(seed), FWays(seed ^ 0xA5C3'5A3Cull), FKeepScripts(keepScripts), FOnly(only) {}
  ~TSimWorld();

  // Runs the seed; "" when every check held, else what failed.
  string Run();
  const std::set<string>& Coverage() const { return FCoverage; }
  string Steps() const;

 private:
  // Processes.
  void Start(TSimTill& t);
  void Stop(TSimTill& t, bool kill);
  bool ReadLine(TSimTill& t, string& line);
  bool Ended(TSimTill& t);
  // Sends one step to a till and returns what it printed up to its next
  // "kelohost ready"; a till that ended is marked so.
  std::vector<string> Send(TSimTill& t, const string& step);
  std::vector<string> Plug(TSimTill& t, const string& method) { return Send(t, "plug " + method); }

  // The cashier.
  void RandomStep();
  void Follow(TSimTill& t, const std::vector<string>& out);
  bool DoAdvice(TSimTill& t);
  void OpenSale(TSimTill& t, bool insured);
  void ReadCard(TSimTill& t, const string& person);
  void PreSettle(TSimTill& t);
  void Settle(TSimTill& t);
  void Save(TSimTill& t);
  // offered: a pre-settlement of the open sale was just taken.
  double BalaInfo(TSimTill& t, bool offered = false);
  void LookUp(TSimTill& t, bool bySettlement, const string& what);
  void ArmFault(TSimTill& t, const std::string& step, bool& centreArmed, string& hostArmed);
  void ArmCentreFault(TSimTill& t, const std::string& step, TSimRng& rng);
  void ArmHostFault(TSimTill& t, TSimRng& rng, string& hostArmed);

  // Checks.
  std::map<string, TSimSettlement> Settlements() const;
  // Settlements confirmed since the last look belong to the till's sale.
  void Observe(TSimTill& t);
  void Check();
  void CheckWhosePays(const std::map<string, TSimSettlement>& centre, const std::map<string, TSimBill>& bills,
                      const std::function<bool(const string&, const string&)>& retryPending);
  void CheckEnd();
  // The settlement may pay the sale: one made for it, or for the sale it
  // replaces.
  bool Pays(const TSimSale& s, const string& id) const;
  const TSimSale* SaleOf(const string& settle) const;
  // A failed check of a kind: the first ends the seed; kinds skipped
  // (--skip) are only counted, so a fault found often does not hide others.
  void Fail(const string& kind, const string& why) {
    if (FOpt.Skip.count(kind) || (!FOnly.empty() && kind != FOnly)) {
      Note("skipped check failed: " + kind);
      return;
    }
    if (FFailure.empty()) FFailure = "[" + kind + "] " + why;
  }
  void Note(const string& key) { FCoverage.insert(key); }
  void NoteJournals();

  string HostDb() const { return FDir + "/host.db"; }
  string CentreDb() const { return FDir + "/centre.db"; }

  const TSimOptions& FOpt;
  uint64_t FSeed;
  TSimRng FRng;
  // The choices added later (a second fault in a step, which of the ways a
  // message names): drawn apart, so seeds kept before keep their paths up
  // to the first such choice.
  TSimRng FWays;
  bool FKeepScripts;
  string FOnly;
  string FDir;
  std::vector<TSimTill> FTills;
  std::vector<TSimSale> FSales;
  std::vector<string> FPersons;
  std::map<string, TSimSettlement> FKnown;  // the centre's settlements at the last look
  // The centre and the books at the last check: what a step changed.
  std::map<string, TSimSettlement> FCentreChecked;
  std::map<string, TSimBill> FBills;
  std::vector<string> FLog;  // "tN> step", in order
  std::set<string> FCoverage;
  string FFailure;
  bool FEnding = false;
  int FStep = 0;
  bool FArmed = false;        // a fault is planned for the step running
  bool FCentreDirty = false;  // the centre may hold plans of a step that ended
  string FDamagedAnswer;      // the "48" answer of this step is damaged so
  // The look-up whose messages are being followed: a cancel to run again
  // is this one unless the message names another way.
  bool FLookUpBySettlement = false;
  string FLookUpWhat;
  bool FAdvising = false;  // carrying out what a message told the cashier
};

TSimWorld::~TSimWorld() {
  for (TSimTill& t : FTills)
    if (t.Running) Stop(t, true);
}

// ---- the worker's tills ------------------------------------------------------------------------

void TSimPool::Close() {
  for (TServer& s : Servers) {
    if (s.Pid <= 0) continue;
    ::close(s.In);
    ::close(s.Out);
    int status = 0;
    ::waitpid(s.Pid, &status, 0);
    s.Pid = 0;
  }
}

TSimPool::TServer& TSimPool::Server(const TSimOptions& o, int slot) {
  if (Servers.size() <= size_t(slot)) Servers.resize(size_t(slot) + 1);
  TServer& s = Servers[size_t(slot)];
  if (s.Pid > 0) return s;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const string lib = Dir + "/till" + std::to_string(slot) + "/" + o.Plugin.substr(o.Plugin.rfind('/') + 1);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    // Symbols bound once in the server rather than in every till.
    ::setenv("LD_BIND_NOW", "1", 1);
    ::execl(o.Kelohost.c_str(), o.Kelohost.c_str(), "fork", lib.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  s.Pid = pid;
  s.In = in[1];
  s.Out = out[0];
  return s;
}

string TSimPool::Line(TServer& s) {
  for (;;) {
    if (size_t nl = s.Pending.find('\n'); nl != string::npos) {
      string line = s.Pending.substr(0, nl);
      s.Pending.erase(0, nl + 1);
      return line;
    }
    char buf[4096];
    ssize_t n = ::read(s.Out, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the till server ended");
    s.Pending.append(buf, size_t(n));
  }
}

int TSimPool::WaitExit(const TSimOptions& o, int slot, pid_t pid) {
  if (o.Exec) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
  TServer& s = Server(o, slot);
  for (;;) {
    if (auto it = Exits.find(pid); it != Exits.end()) {
      int status = it->second;
      Exits.erase(it);
      return status;
    }
    string l = Line(s);
    long p = 0;
    int status = 0;
    if (std::sscanf(l.c_str(), "exit %ld %d", &p, &status) == 2) Exits[pid_t(p)] = status;
  }
}

// Starts a till of the slot over these databases; its pid, with the
// till's input and output.
pid_t SimStartTill(const TSimOptions& o, int slot, const string& db, const string& centre, int& in, int& out) {
  TSimPool& pool = *o.Pool;
  if (o.Exec) {
    // Each till its own kelohost process, to compare with the forks.
    int pin[2], pout[2];
    if (::pipe2(pin, O_CLOEXEC) != 0 || ::pipe2(pout, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const string lib = pool.Dir + "/till" + std::to_string(slot) + "/" + o.Plugin.substr(o.Plugin.rfind('/') + 1);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
      ::dup2(pin[0], 0);
      ::dup2(pout[1], 1);
      ::dup2(pout[1], 2);
      ::setenv("KELO_YBCENTRE_DB", centre.c_str(), 1);
      ::execl(o.Kelohost.c_str(), o.Kelohost.c_str(), "run", lib.c_str(), "-", "-", "--db", db.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pin[0]);
    ::close(pout[1]);
    in = pin[1];
    out = pout[0];
    return pid;
  }
  TSimPool::TServer& s = pool.Server(o, slot);
  const string n = std::to_string(++pool.Fifo);
  const string fin = pool.Dir + "/in" + n, fout = pool.Dir + "/out" + n;
  if (::mkfifo(fin.c_str(), 0600) != 0 || ::mkfifo(fout.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
  const string request = "run\t" + fin + "\t" + fout + "\t" + db + "\t" + centre + "\n";
  if (::write(s.In, request.data(), request.size()) != ssize_t(request.size()))
    throw std::runtime_error("the till server ended");
  // In the order the till opens them.
  in = ::open(fin.c_str(), O_WRONLY | O_CLOEXEC);
  out = ::open(fout.c_str(), O_RDONLY | O_CLOEXEC);
  ::unlink(fin.c_str());
  ::unlink(fout.c_str());
  if (in < 0 || out < 0) throw std::runtime_error("cannot open a till's pipes");
  for (;;) {
    string l = pool.Line(s);
    long p = 0;
    int status = 0;
    if (std::sscanf(l.c_str(), "pid %ld", &p) == 1) return pid_t(p);
    if (std::sscanf(l.c_str(), "exit %ld %d", &p, &status) == 2) pool.Exits[pid_t(p)] = status;
    else throw std::runtime_error("the till server says: " + l);
  }
}

// Empties the worker's folder for the next seed: plug-in folders hold only
// the libraries, the databases are the templates'. The first seed makes
// the templates: the databases as a till's first start leaves them.
void SimResetPool(const TSimOptions& o) {
  namespace fs = std::filesystem;
  TSimPool& pool = *o.Pool;
  SimCloseDatabases();
  const string plugin = o.Plugin.substr(o.Plugin.rfind('/') + 1), centreLib = o.Centre.substr(o.Centre.rfind('/') + 1);
  auto clearTill = [&](int slot) {
    for (const auto& e : fs::directory_iterator(pool.Dir + "/till" + std::to_string(slot))) {
      const string name = e.path().filename().string();
      if (name != plugin && name != centreLib) fs::remove_all(e.path());
    }
  };
  const string templ = pool.Dir + "/template";
  if (!pool.Templates) {
    fs::create_directories(templ);
    int in = -1, out = -1;
    pid_t pid = SimStartTill(o, 1, templ + "/host.db", templ + "/centre.db", in, out);
    ::close(in);
    char buf[4096];
    while (::read(out, buf, sizeof buf) > 0) {
    }
    ::close(out);
    int status = pool.WaitExit(o, 1, pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the first till start failed");
    // Folded into the database files alone.
    for (const char* db : {"/host.db", "/centre.db"}) {
      if (!fs::exists(templ + db)) continue;
      sqlite3* h = nullptr;
      if (sqlite3_open_v2((templ + db).c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
      sqlite3_close(h);
      fs::remove(templ + db + "-wal");
      fs::remove(templ + db + "-shm");
    }
    pool.Templates = true;
  }
  for (int slot = 1; slot <= 3; ++slot) {
    clearTill(slot);
    // The plug-in's log is off, as a till may set it: every line it logs
    // reads the whole log again (a step logs several lines), and nothing
    // the simulation checks reads it. Each till has its own point-of-sale
    // code, which its host writes on the bills it saves.
    const string data = pool.Dir + "/till" + std::to_string(slot) + "/PlugData";
    fs::create_directories(data);
    std::ofstream(data + "/tobr.DAT", std::ios::binary) << "YBLog=0\r\nPosCode=000" << slot << "\r\n";
  }
  for (const char* db : {"/host.db", "/centre.db"}) {
    for (const char* ext : {"", "-wal", "-shm", "-journal"}) fs::remove(pool.Dir + db + ext);
    if (fs::exists(templ + db)) fs::copy_file(templ + db, pool.Dir + db);
  }
}

// The worker's folder: a plug-in folder per till slot, each holding hard
// links to the one copy of the libraries.
void SimMakePool(TSimOptions& o, TSimPool& pool) {
  char tmpl[] = "/dev/shm/ybsim-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot make a scratch folder");
  pool.Dir = tmpl;
  for (int slot = 1; slot <= 3; ++slot) {
    const string dir = pool.Dir + "/till" + std::to_string(slot);
    ::mkdir(dir.c_str(), 0755);
    for (const string& f : {o.Plugin, o.Centre}) {
      string name = f.substr(f.rfind('/') + 1);
      string from = o.Base + "/" + name, to = dir + "/" + name;
      if (::link(from.c_str(), to.c_str()) != 0) throw std::runtime_error("cannot link " + to);
    }
  }
  o.Pool = &pool;
}

void TSimWorld::Start(TSimTill& t) {
  int in = -1, out = -1;
  pid_t pid = SimStartTill(FOpt, t.No, HostDb(), CentreDb(), in, out);
  t.Pid = pid;
  t.In = in;
  t.Out = out;
  t.Pending.clear();
  t.Running = true;
  t.Starts++;
  t.Sale = -1;
  t.Card.clear();
  t.Shown.clear();
  t.Scripts.emplace_back();
  FLog.push_back("t" + std::to_string(t.No) + "  (start " + std::to_string(t.Starts) + ")");
  // Up to the first prompt: what the till says as it opens is followed.
  Follow(t, Send(t, ""));
  Note("till started");
  if (FCentreDirty) {
    Send(t, "centre fail clear");
    FCentreDirty = false;
  }
}

void TSimWorld::Stop(TSimTill& t, bool kill) {
  if (!t.Running) return;
  if (kill) ::kill(t.Pid, SIGKILL);
  ::close(t.In);
  t.In = -1;
  // What it prints on its way out (a box of ssFree) is read and dropped.
  string line;
  while (ReadLine(t, line)) {
  }
  Ended(t);
  FLog.push_back("t" + std::to_string(t.No) + (kill ? "  (killed)" : "  (closed)"));
}

// One line of the till's output; false at its end. A till that says
// nothing for a long while hangs: it is killed and the run fails.
bool TSimWorld::ReadLine(TSimTill& t, string& line) {
  for (;;) {
    size_t nl = t.Pending.find('\n');
    if (nl != string::npos) {
      line = t.Pending.substr(0, nl);
      t.Pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    if (t.Out < 0) return false;
    pollfd p{t.Out, POLLIN, 0};
    int ready = ::poll(&p, 1, 300000);
    if (ready == 0) {
      Fail("hang", "till " + std::to_string(t.No) + " hangs (no output for 5 minutes)");
      ::kill(t.Pid, SIGKILL);
    }
    char buf[65536];
    ssize_t n = ::read(t.Out, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(t.Out);
      t.Out = -1;
      if (t.Pending.empty()) return false;
      line = t.Pending;
      t.Pending.clear();
      return true;
    }
    t.Pending.append(buf, size_t(n));
  }
}

// The till's process is gone: reaped, its sale dropped. True when a
// SIGKILL ended it.
bool TSimWorld::Ended(TSimTill& t) {
  if (t.Out >= 0) ::close(t.Out);
  if (t.In >= 0) ::close(t.In);
  const int status = FOpt.Pool->WaitExit(FOpt, t.No, t.Pid);
  t.Running = false;
  t.In = -1;
  t.Out = -1;
  t.Pending.clear();
  if (t.Sale >= 0) FSales[size_t(t.Sale)].Gone = !FSales[size_t(t.Sale)].Saved;
  t.Lost = t.Sale;
  t.Sale = -1;
  t.Card.clear();
  t.Shown.clear();
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::vector<string> TSimWorld::Send(TSimTill& t, const string& step) {
  std::vector<string> lines;
  if (!t.Running) return lines;
  if (!step.empty()) {
    FLog.push_back("t" + std::to_string(t.No) + "> " + step);
    if (FOpt.Verbose) std::printf("t%d> %s\n", t.No, step.c_str());
    if (FKeepScripts) t.Scripts.back().push_back(step);
    string l = step + "\n";
    if (::write(t.In, l.data(), l.size()) != ssize_t(l.size())) {
      // A till that died: its end is read below.
    }
  }
  string line;
  for (;;) {
    if (!ReadLine(t, line)) {
      // The till ended: killed, or its run failed.
      bool killed = Ended(t);
      FLog.push_back("t" + std::to_string(t.No) + (killed ? "  (died: killed)" : "  (ended)"));
      if (!killed) {
        // A till that ends without being told to is the script's failure
        // (a step the host refused) unless it is one the host stand-in
        // cannot do, which is named in the log.
        string last = lines.empty() ? string() : lines.back();
        Note("till ended: " + Shape(last));
        if (!Has(last, "Another bill holds the number") && !Has(last, "is saved already"))
          Fail("till-ended", "till " + std::to_string(t.No) + " ended: " + last);
      } else {
        Note("till killed by a planned host fault");
      }
      break;
    }
    if (StartsWith(line, "kelohost ready")) {
      t.Shown = line.size() > 15 ? line.substr(15) : string();
      break;
    }
    if (FOpt.Verbose) std::printf("  t%d| %s\n", t.No, line.c_str());
    lines.push_back(line);
  }
  return lines;
}

// ---- what the centre and the host hold -------------------------------------------------------

std::map<string, TSimSettlement> TSimWorld::Settlements() const {
  std::map<string, TSimSettlement> m;
  for (const TSimRow& r : SimQuery(CentreDb(), "select yka103, aac001, state, total, pooled, account, cash "
                                               "from settlement where yka103 not like 'JS9%'")) {
    TSimSettlement s;
    s.Id = r[0];
    s.Person = r[1];
    s.State = r[2];
    s.Total = std::atof(r[3].c_str());
    s.Pooled = std::atof(r[4].c_str());
    s.Account = std::atof(r[5].c_str());
    s.Cash = std::atof(r[6].c_str());
    m[s.Id] = s;
  }
  return m;
}

// Settlements the centre confirmed during a till's step belong to the sale
// open there: the scheduler runs one step at a time.
void TSimWorld::Observe(TSimTill& t) {
  auto after = Settlements();
  const auto& before = FKnown;
  for (const auto& [id, s] : after) {
    auto b = before.find(id);
    if (s.State == "settled" && (b == before.end() || b->second.State != "settled")) {
      // A till killed amid its settlement dropped the sale the settlement
      // was confirmed for.
      const int sale = t.Sale >= 0 ? t.Sale : t.Lost;
      if (sale >= 0) FSales[size_t(sale)].Settled.insert(id);
      else if (b == before.end()) Fail("orphan", "settlement " + id + " confirmed at till " + std::to_string(t.No) + " with no sale open");
    }
    if (s.State == "cancelled" && b != before.end() && b->second.State == "settled") Note("centre: a settlement cancelled");
  }
  FKnown = std::move(after);
}

void TSimWorld::NoteJournals() {
  static const std::regex entry("<kind>([a-z]+)</kind>.*?<stages>(.*?)</stages>"), stage(">([^<>]+)<");
  for (const TSimTill& t : FTills) {
    std::ifstream f(t.Dir + "/PlugData/YBJournal.xml", std::ios::binary);
    if (!f) continue;
    std::stringstream ss;
    ss << f.rdbuf();
    string x = ss.str();
    for (std::sregex_iterator i(x.begin(), x.end(), entry), e; i != e; ++i) {
      string kind = (*i)[1], stages = (*i)[2], key;
      for (std::sregex_iterator k(stages.begin(), stages.end(), stage), ke; k != ke; ++k)
        key += (key.empty() ? "" : "+") + std::regex_replace(string((*k)[1]), std::regex("[0-9]+"), "#");
      Note("journal " + kind + ": " + (key.empty() ? "(no stage)" : key));
    }
  }
}

// What must hold after every step.
void TSimWorld::Check() {
  auto centre = Settlements();
  // Saved sales as the host holds them.
  using TBill = TSimBill;
  std::map<string, TBill> bills;
  for (const TSimRow& r : SimQuery(HostDb(),
                                   "select r.BillCode, coalesce(r.RebackID, 0), coalesce(y.SettleID, ''), "
                                   "(select coalesce(sum(Total), 0) from RetailPayInfo p where p.Billid = r.billid and p.Arec = 9), "
                                   "(select coalesce(sum(Total), 0) from RetailPayInfo p where p.Billid = r.billid and p.Arec = 1) "
                                   "from RetailBillIndex r left join YB_RetailSSPayInfo y on y.ID = r.SS_ID "
                                   "where r.billtype = 151 and r.billid > 904")) {
    TBill b;
    b.Code = r[0];
    b.Reversed = r[1] != "0";
    b.SettleID = r[2];
    b.Insurance = std::atof(r[3].c_str());
    b.Cash = std::atof(r[4].c_str());
    bills[b.Code] = b;
  }
  // The centre cancelled and the host's reversal failed: the bill stands
  // on a cancelled settlement until the cashier runs the cancel again, as
  // told (the end checks that it was).
  auto retryPending = [&](const string& code, const string& settle) {
    for (const TSimTill& t : FTills)
      for (const TSimAdvice& a : t.Todo)
        if (a.Kind == TSimAdvice::aRetryCancel && (a.Arg == code || (!settle.empty() && a.Arg == settle))) return true;
    return false;
  };
  // A till that died amid a reversal finishes it from its journal once it
  // opens again and is next asked about insurance.
  auto diedReversing = [&](const string& settle) {
    static const std::regex reback("<kind>reback</kind>\\s*<settleid>(JS[0-9]+)</settleid>");
    for (const TSimTill& t : FTills) {
      std::ifstream f(t.Dir + "/PlugData/YBJournal.xml", std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      const string x = ss.str();
      for (std::sregex_iterator i(x.begin(), x.end(), reback), e; i != e; ++i)
        if ((*i)[1] == settle) return true;
    }
    return false;
  };
  for (const auto& [code, b] : bills) {
    if (b.Reversed) continue;
    if (!b.SettleID.empty()) {
      auto it = centre.find(b.SettleID);
      if (it != centre.end() && it->second.State != "settled" && retryPending(code, b.SettleID)) {
        Note("bill on a cancelled settlement until the cancel runs again");
        continue;
      }
      if (it != centre.end() && it->second.State != "settled" && diedReversing(b.SettleID)) {
        Note("bill on a cancelled settlement until its till finishes the reversal");
        continue;
      }
      if (it != centre.end() && it->second.State != "settled")
        Fail("cancelled-under-bill", "bill " + code + " stands linked to settlement " + b.SettleID + ", which the centre holds " +
             it->second.State);
    }
  }
  for (const TSimSale& s : FSales) {
    int live = 0;
    string names;
    for (const string& id : s.Settled) {
      auto it = centre.find(id);
      if (it != centre.end() && it->second.State == "settled") ++live, names += " " + id;
    }
    const bool standing = s.Saved ? !bills.count(s.Code) || !bills[s.Code].Reversed : !s.Gone;
    if (standing && live > 1)
      Fail("two-live", "sale " + s.Code + (s.Saved ? " (saved)" : " (open)") + " has " + std::to_string(live) +
           " live settlements:" + names);
    if (s.Saved && bills.count(s.Code)) {
      const TBill& b = bills[s.Code];
      if (!b.Reversed && b.Insurance > 0 && live == 0 && !s.Settled.empty() && b.SettleID.empty())
        Fail("cancelled-under-bill", "bill " + s.Code + " stands paid " + Money(b.Insurance) + " by insurance, its settlement cancelled");
      if (s.CashCollected >= 0 && !SameMoney(s.CashCollected + s.Owed, b.Cash))
        Fail("cash", "bill " + s.Code + ": the cashier collected " + Money(s.CashCollected + s.Owed) +
             " in cash as told, the books hold " + Money(b.Cash));
    }
  }
  CheckWhosePays(centre, bills, retryPending);
  FCentreChecked = std::move(centre);
  FBills = std::move(bills);
}

bool TSimWorld::Pays(const TSimSale& s, const string& id) const {
  if (s.Settled.count(id)) return true;
  // A sale entered again (same number, total and customer) after its first
  // was dropped unsaved may be paid by the first one's settlement.
  for (const TSimSale& o : FSales)
    if (&o != &s && !o.Saved && o.Code == s.Code && SameMoney(o.Total, s.Total) && o.Customer == s.Customer &&
        o.Settled.count(id))
      return true;
  return false;
}

const TSimSale* TSimWorld::SaleOf(const string& settle) const {
  for (const TSimSale& s : FSales)
    if (s.Settled.count(settle)) return &s;
  return nullptr;
}

// Whose settlement pays a bill, not only how much: a standing bill's
// insurance payment is backed by a live settlement of its own sale; a bill
// reversed in a step was reversed with the settlement that paid it; cash
// collected after a message asked for it is what the books hold.
void TSimWorld::CheckWhosePays(const std::map<string, TSimSettlement>& centre, const std::map<string, TSimBill>& bills,
                               const std::function<bool(const string&, const string&)>& retryPending) {
  auto live = [&](const string& id) {
    auto it = centre.find(id);
    return it != centre.end() && it->second.State == "settled";
  };
  std::set<string> cancelledNow;
  for (const auto& [id, st] : centre) {
    auto b = FCentreChecked.find(id);
    if (st.State == "cancelled" && b != FCentreChecked.end() && b->second.State == "settled") cancelledNow.insert(id);
  }
  for (const TSimSale& s : FSales) {
    if (!s.Saved) continue;
    auto bi = bills.find(s.Code);
    if (bi == bills.end()) continue;
    const TSimBill& b = bi->second;
    const string who = SaleOf(b.SettleID) ? " (settled for sale " + SaleOf(b.SettleID)->Code + " at till " +
                                                std::to_string(SaleOf(b.SettleID)->Till) + ")"
                                          : string();
    if (!b.Reversed) {
      if (!b.SettleID.empty() && live(b.SettleID) && !Pays(s, b.SettleID))
        Fail("whose", "bill " + s.Code + " is linked to settlement " + b.SettleID + ", which was not settled for it" + who);
      bool backed = false;
      for (const auto& [id, st] : centre) backed |= st.State == "settled" && Pays(s, id);
      // (One whose own settlement was cancelled is the check above's.)
      if (b.Insurance > 0.005 && !backed && s.Settled.empty() && b.SettleID.empty() && !retryPending(s.Code, ""))
        Fail("whose", "bill " + s.Code + " stands paid " + Money(b.Insurance) +
             " by insurance, and no live settlement made for its sale backs it");
      if (!b.SettleID.empty() && live(b.SettleID)) Note("check: whose settlement pays a linked bill");
      if (s.OwedBase >= 0) Note("check: cash owed against the books");
      if (s.OwedBase >= 0 && !SameMoney(b.Cash, s.OwedBase + s.Owed))
        Fail("owed", "bill " + s.Code + ": the cashier collected " + Money(s.Owed) + " more in cash as a message told, over " +
             Money(s.OwedBase) + " the books held; the books now hold " + Money(b.Cash) + " in cash");
      continue;
    }
    auto before = FBills.find(s.Code);
    if (before == FBills.end() || before->second.Reversed) continue;
    // Reversed in this step: with its own settlement, cancelled now or
    // before; never by cancelling a settlement it was not paid by.
    bool ownNow = false, ownGone = false;
    string others;
    for (const string& id : cancelledNow) {
      if (Pays(s, id)) ownNow = true;
      else others += " " + id;
    }
    for (const auto& [id, st] : centre) ownGone |= st.State != "settled" && Pays(s, id);
    bool paid = false;
    for (const auto& [id, st] : centre) paid |= Pays(s, id);
    Note("check: a reversal's settlement");
    if (!ownNow && !others.empty())
      Fail("wrong-reversal", "bill " + s.Code + " was reversed in the step that cancelled settlement" + others +
           ", which never paid it");
    else if (!ownNow && !ownGone)
      Fail("wrong-reversal", "bill " + s.Code + " was reversed while " +
           (!paid ? string("no settlement was ever made for it") : "its settlement stands at the centre"));
  }
}

// What must hold once every till opened again and every message was
// followed: each live settlement pays exactly one saved, standing bill, and
// that bill's insurance payments are its settlement's.
void TSimWorld::CheckEnd() {
  auto centre = Settlements();
  std::map<string, string> linkedBy;  // settlement -> bill
  for (const TSimRow& r : SimQuery(HostDb(),
                                   "select r.BillCode, y.SettleID, y.deleted, "
                                   "(select coalesce(sum(Total), 0) from RetailPayInfo p where p.Billid = r.billid and p.Arec = 9) "
                                   "from RetailBillIndex r left join YB_RetailSSPayInfo y on y.ID = r.SS_ID "
                                   "where r.billtype = 151 and r.billid > 904 and coalesce(r.RebackID, 0) = 0")) {
    const string& code = r[0];
    const string& settle = r[1];
    double insurance = std::atof(r[3].c_str());
    if (settle.empty()) {
      if (insurance > 0) Fail("end-books", "at the end bill " + code + " is paid " + Money(insurance) + " by insurance with no settlement linked");
      continue;
    }
    auto it = centre.find(settle);
    if (it == centre.end() || it->second.State != "settled") {
      Fail("end-books", "at the end bill " + code + " is linked to settlement " + settle + ", not live at the centre");
      continue;
    }
    if (linkedBy.count(settle)) Fail("end-books", "at the end settlement " + settle + " is linked by " + linkedBy[settle] + " and " + code);
    linkedBy[settle] = code;
    if (!SameMoney(insurance, it->second.Pooled + it->second.Account))
      Fail("end-books", "at the end bill " + code + " holds insurance payments of " + Money(insurance) + ", its settlement " + settle +
           " paid " + Money(it->second.Pooled + it->second.Account));
  }
  for (const auto& [id, s] : centre) {
    if (s.State != "settled" || linkedBy.count(id)) continue;
    bool hostKnows = !SimQuery(HostDb(), "select 1 from YB_RetailSSPayInfo where SettleID = '" + id + "'").empty();
    Fail("end-books", "at the end settlement " + id + " of person " + s.Person + " is live at the centre and pays no bill" +
         (hostKnows ? "" : " (only the centre knows it)"));
  }
}

// ---- the cashier -------------------------------------------------------------------------------

void TSimWorld::Follow(TSimTill& t, const std::vector<string>& out) {
  static const std::regex cancel("输入(JS[0-9]{8})查找并取消此结算"), save("请完成并保存(零售单)?(LS-[-A-Z0-9]+)"),
      saveIt("请完成并保存(该单据|结算时的零售单)"), collect("现金支付([0-9]+\\.[0-9]{2})元.*请按此结算收款并保存单据"),
      owed("请向顾客补收(现金)?([0-9]+\\.[0-9]{2})元"), bill("零售单(LS-[-A-Z0-9]+)"),
      readCard("请读取参保人([0-9]+)的医保卡"), readThere("请在做此结算的收款台读取该参保人的医保卡"),
      settle("医保结算号(JS[0-9]{8})");
  for (const string& line : out) {
    string text;
    for (const char* kind : {"MessageBox [", "ErrorBox [", "Question ["})
      if (StartsWith(line, kind)) {
        size_t close = line.find("] ");
        text = close == string::npos ? line : line.substr(close + 2);
      }
    if (StartsWith(line, "HostError: ")) Note("host error: " + Shape(line.substr(11)));
    if (text.empty()) continue;
    Note("message: " + Shape(text));
    std::smatch m;
    if (std::regex_search(text, m, collect)) {
      t.Todo.push_back({TSimAdvice::aCollect, "", std::atof(m[1].str().c_str()), text, t.Sale});
      continue;
    }
    if (std::regex_search(text, m, owed)) {
      // Collect what the books say is owed, or take the goods back.
      TSimAdvice a{TSimAdvice::aOwed, "", std::atof(m[2].str().c_str()), text, t.Sale};
      if (std::regex_search(text, m, bill)) a.Arg = m[1];
      if (auto b = FBills.find(a.Arg); b != FBills.end()) a.Base = b->second.Cash;
      if (a.Arg.empty()) Fail("advice", "told to collect cash for no bill: " + text);
      else t.Todo.push_back(a);
      continue;
    }
    // Save the settlement's sale, or cancel the settlement when it will not
    // be saved: the cashier takes one of the ways.
    std::smatch c;
    const bool saves = std::regex_search(text, m, save), savesIt = !saves && std::regex_search(text, saveIt);
    if ((saves || savesIt) && std::regex_search(text, c, cancel)) {
      TSimAdvice a{TSimAdvice::aSaveOrCancel, c[1], 0, text, t.Sale};
      if (saves) a.Bill = m[2];
      t.Todo.push_back(a);
      continue;
    }
    if (saves) t.Todo.push_back({TSimAdvice::aSave, m[2], 0, text, t.Sale});
    // Another settlement's till and person, named: its card read there
    // links the bill it fits, then this settlement is cancelled.
    static const std::regex readAt("请在做医保结算号(JS[0-9]{8})的收款台读取参保人([0-9]+)的医保卡"),
        cancelAfter("再取消医保结算号(JS[0-9]{8})");
    if (std::regex_search(text, m, readAt)) {
      TSimAdvice a{TSimAdvice::aReadCard, m[2], 0, text, t.Sale};
      a.Bill = m[1];
      a.LinkOnly = true;
      t.Todo.push_back(a);
      if (std::regex_search(text, c, cancelAfter)) t.Todo.push_back({TSimAdvice::aCancel, c[1], 0, text, t.Sale});
    } else if (std::regex_search(text, m, readThere) && std::regex_search(text, c, settle)) {
      TSimAdvice a{TSimAdvice::aReadCard, "", 0, text, t.Sale};
      a.Bill = c[1];
      t.Todo.push_back(a);
    } else if (std::regex_search(text, m, readCard)) {
      t.Todo.push_back({TSimAdvice::aReadCard, m[1], 0, text, t.Sale});
    }
    if (std::regex_search(text, m, cancel)) t.Todo.push_back({TSimAdvice::aCancel, m[1], 0, text, t.Sale});
    else if (Has(text, "重新执行取消结算")) {
      // Run again as it ran, or by the bill the message names.
      static const std::regex byBill("按零售单号查找"), bill("(LS-[-A-Z0-9]+)");
      TSimAdvice a{TSimAdvice::aRetryCancel, FLookUpWhat, 0, text, t.Sale, FLookUpBySettlement};
      if (std::regex_search(text, byBill) && std::regex_search(text, m, bill)) a.Arg = m[1], a.BySettlement = false;
      if (a.Arg.empty()) Fail("advice", "told to cancel again with no cancel to run again: " + text);
      else t.Todo.push_back(a);
    }
    else if (Has(text, "重新读卡")) {
      TSimAdvice a{TSimAdvice::aRetryCard, "", 0, text, t.Sale};
      // "…or drop the sale and sell it again in cash".
      if (Has(text, "放弃此单据")) a.Bill = "drop";
      t.Todo.push_back(a);
    }
  }
}

// Carries out the oldest message's advice at its till; false when there is
// none. Advice that cannot be followed fails the run.
bool TSimWorld::DoAdvice(TSimTill& t) {
  if (t.Todo.empty() || !t.Running) return false;
  TSimAdvice a = t.Todo.front();
  t.Todo.pop_front();
  FAdvising = true;
  struct TReset {
    bool& On;
    ~TReset() { On = false; }
  } reset{FAdvising};
  // Advice about the open sale lapses with it (a new sale, a restart):
  // what still holds is told again at the next card read or pre-settlement.
  if ((a.Kind == TSimAdvice::aCollect || a.Kind == TSimAdvice::aSave) && a.Sale != t.Sale) {
    Note("advice lapsed with its sale");
    if (a.Kind == TSimAdvice::aCollect) return true;
  }
  switch (a.Kind) {
    case TSimAdvice::aSave: {
      // The sale named is saved when it is the open one; the same message
      // says what to do when it is not (the cancel that follows it).
      if (t.Sale >= 0 && FSales[size_t(t.Sale)].Code == a.Arg && !FSales[size_t(t.Sale)].Saved) {
        Note("advice followed: save the sale");
        Save(t);
      } else {
        bool other = false;
        for (const TSimAdvice& b : t.Todo) other |= b.Kind == TSimAdvice::aCancel && b.Text == a.Text;
        if (!other) Fail("advice", "advice cannot be followed (the sale is not open here): " + a.Text);
        else Note("advice: the sale is not open here, its settlement is cancelled instead");
      }
      return true;
    }
    case TSimAdvice::aCollect: {
      if (t.Sale < 0) {
        Fail("advice", "advice cannot be followed (no sale open): " + a.Text);
        return true;
      }
      Note("advice followed: collect by the waiting settlement and save");
      const size_t sale = size_t(t.Sale);
      // A till that took the payment when its settlement answered True
      // keeps it; otherwise it takes what ssBalaInfo hands out now.
      if (!FSales[sale].SettledHere) {
        Plug(t, "ssBalaInfo");
        for (const string& l : Send(t, "sale collect"))
          if (size_t at = l.find(" collects insurance "); at != string::npos)
            FSales[sale].Held = std::atof(l.c_str() + at + 20);
      }
      Save(t);
      // A save refused collects nothing: the sale is paid as its refusal
      // tells (settled again, or dropped), and the books follow that.
      if (FSales[sale].Saved) FSales[sale].CashCollected = a.Cash;
      // The message's other way is for after the save.
      while (!t.Todo.empty() && t.Todo.front().Text == a.Text) t.Todo.pop_front();
      return true;
    }
    case TSimAdvice::aCancel: {
      // Done already when the centre holds it cancelled.
      auto c = Settlements();
      auto it = c.find(a.Arg);
      if (it != c.end() && it->second.State != "settled") {
        Note("advice: settlement already cancelled");
        return true;
      }
      Note("advice followed: cancel through the look-up");
      LookUp(t, true, a.Arg);
      return true;
    }
    case TSimAdvice::aRetryCancel:
      Note(string("advice followed: cancel again by ") + (a.BySettlement ? "settlement" : "bill"));
      LookUp(t, a.BySettlement, a.Arg);
      return true;
    case TSimAdvice::aRetryCard:
      if (a.Bill == "drop" && a.Sale == t.Sale && t.Sale >= 0 && FWays.Chance(50)) {
        Note("advice followed: drop the sale, sell it again in cash");
        const string customer = FSales[size_t(t.Sale)].Customer;
        OpenSale(t, false);
        if (t.Sale >= 0) FSales[size_t(t.Sale)].Customer = customer;
        Save(t);
        return true;
      }
      Note("advice followed: read the card again");
      if (!t.Card.empty()) ReadCard(t, t.Card);
      return true;
    case TSimAdvice::aSaveOrCancel: {
      auto c = Settlements();
      auto it = c.find(a.Arg);
      if (it != c.end() && it->second.State != "settled") {
        Note("advice: settlement already cancelled");
        return true;
      }
      // The settlement's sale where it is open: the very sale it was made
      // for. A sale of the same goods entered again under its number (its
      // till restarted, or the sale was dropped) is another sale, which
      // the settlement never paid: saving it links nothing.
      TSimTill* at = nullptr;
      for (TSimTill& u : FTills) {
        if (!u.Running || u.Sale < 0) continue;
        const TSimSale& s = FSales[size_t(u.Sale)];
        if (!s.Saved && !s.Gone && s.Settled.count(a.Arg)) at = &u;
      }
      if (at && FWays.Chance(50)) {
        Note(at == &t ? "advice followed: save the settlement's sale" : "advice followed: save the settlement's sale at its till");
        Save(*at);
      } else {
        Note(at ? "advice followed: cancel the settlement rather than save its sale"
                : "advice followed: the settlement's sale is not open, cancel it");
        LookUp(t, true, a.Arg);
      }
      return true;
    }
    case TSimAdvice::aOwed: {
      TSimSale* s = nullptr;
      for (TSimSale& o : FSales)
        if (o.Saved && o.Code == a.Arg) s = &o;
      auto b = FBills.find(a.Arg);
      if (!s || (b != FBills.end() && b->second.Reversed)) {
        Note("advice lapsed: the bill owing cash is gone");
        return true;
      }
      if (FWays.Chance(70)) {
        Note("advice followed: collect the cash owed");
        if (s->OwedBase < 0) s->OwedBase = a.Base;
        s->Owed += a.Cash;
        if (a.Base < 0) Note("cash owed on a bill the books did not hold before");
      } else {
        Note("advice followed: reverse the bill owing cash");
        LookUp(t, false, a.Arg);
      }
      return true;
    }
    case TSimAdvice::aReadCard: {
      // At the till named: the one that made the settlement.
      TSimTill* at = &t;
      string person = a.Arg;
      const TSimSale* sale = a.Bill.empty() ? nullptr : SaleOf(a.Bill);
      if (!a.Bill.empty()) {
        auto c = Settlements();
        if (auto it = c.find(a.Bill); it != c.end()) person = it->second.Person;
        if (sale) at = &FTills[size_t(sale->Till - 1)];
      }
      if (person.empty()) {
        Fail("advice", "told to read a card of no person known: " + a.Text);
        return true;
      }
      if (!at->Running) Start(*at);
      Note("advice followed: read the person's card");
      if (at->Sale < 0) OpenSale(*at, false);
      ReadCard(*at, person);
      // Then the cancel by the bill it was told to wait for.
      if (sale && sale->Saved && !a.LinkOnly) LookUp(t, false, sale->Code);
      return true;
    }
  }
  return true;
}

void TSimWorld::OpenSale(TSimTill& t, bool insured) {
  if (t.Sale >= 0) FSales[size_t(t.Sale)].Gone = !FSales[size_t(t.Sale)].Saved;
  t.Lost = -1;
  auto out = Send(t, insured ? "sale new insured" : "sale new");
  static const std::regex opened("^Sale new( insured)? (LS-[-A-Z0-9]+): bill");
  for (const string& l : out) {
    std::smatch m;
    if (std::regex_search(l, m, opened)) {
      TSimSale s;
      s.Id = int(FSales.size());
      s.Till = t.No;
      s.Code = m[2];
      s.Total = insured ? 43.8 : 66.3;
      s.Customer = FRng.Pick(FPersons);
      FSales.push_back(s);
      t.Sale = s.Id;
    }
  }
  Follow(t, out);
}

void TSimWorld::ReadCard(TSimTill& t, const string& person) {
  Send(t, "centre card " + person);
  auto out = Plug(t, "GetSBCard");
  for (const string& l : out)
    if (l == "plug GetSBCard: True") {
      t.Card = person;
      Note("card read");
      // A card read drops what was pre-settled.
      if (t.Sale >= 0) FSales[size_t(t.Sale)].PreOk = false;
    }
    else if (l == "plug GetSBCard: False") t.Card.clear(), Note("card refused");
  Follow(t, out);
}

double TSimWorld::BalaInfo(TSimTill& t, bool offered) {
  auto out = Plug(t, "ssBalaInfo");
  double sb = 0;
  string no;
  for (const string& l : out) {
    if (StartsWith(l, "  Balance_sb=")) sb = std::atof(l.c_str() + 13);
    if (StartsWith(l, "  Balance_no=")) no = l.substr(13);
  }
  if (offered && t.Sale >= 0) FSales[size_t(t.Sale)].Offered.insert(Money(sb));
  if (std::fabs(sb) < 0.005) return sb;
  const TSimSale* s = t.Sale >= 0 ? &FSales[size_t(t.Sale)] : nullptr;
  // Amounts of this sale: of one of its pre-settlements or settlements;
  // without a settlement number, amounts it was offered.
  bool mine = s && (no.empty() ? s->Offered.count(Money(sb)) > 0 : s->PreSerials.count(no) || s->Settled.count(no));
  // A sale entered again (same number, total and person) may be paid by
  // the settlement of the sale it replaces.
  for (const TSimSale& o : FSales)
    if (s && !no.empty() && o.Code == s->Code && SameMoney(o.Total, s->Total) && o.Customer == s->Customer &&
        o.Settled.count(no))
      mine = true;
  if (!mine)
    Fail("balainfo", "ssBalaInfo hands out " + Money(sb) + (no.empty() ? string() : " of settlement " + no) + " to sale " +
         (s ? s->Code : string("(none)")) + (s && !s->PreOk ? ", whose last pre-settlement was refused" : ""));
  return sb;
}

void TSimWorld::PreSettle(TSimTill& t) {
  auto out = Plug(t, "ssEvaluateBalance");
  bool ok = false;
  for (const string& l : out) ok |= l == "plug ssEvaluateBalance: True";
  Note(ok ? "pre-settlement taken" : "pre-settlement refused");
  if (ok && !FDamagedAnswer.empty()) Fail("damaged-taken", "a pre-settlement answer " + FDamagedAnswer + " was taken");
  if (!ok && !FArmed)
    for (const string& l : out)
      if (Has(l, "不是有效的金额") || Has(l, "应答不完整") || Has(l, "与单据金额"))
        Fail("sound-refused", "a sound pre-settlement answer was refused: " + l);
  if (t.Sale >= 0) {
    TSimSale& s = FSales[size_t(t.Sale)];
    s.PreOk = ok;
    s.PreSerial.clear();
    if (ok) {
      auto p = SimQuery(CentreDb(), "select yka103 from pending where kind = '48'");
      if (!p.empty()) s.PreSerial = p[0][0], s.PreSerials.insert(p[0][0]);
    }
  }
  Follow(t, out);
  BalaInfo(t, ok);
}

void TSimWorld::Settle(TSimTill& t) {
  auto out = Plug(t, "ssBalance");
  bool ok = false;
  for (const string& l : out) ok |= l == "plug ssBalance: True";
  Note(ok ? "settlement taken" : "settlement refused");
  if (t.Sale >= 0 && !ok) FSales[size_t(t.Sale)].PreOk = false;
  if (t.Sale >= 0 && ok) FSales[size_t(t.Sale)].SettledHere = true, FSales[size_t(t.Sale)].SettledPerson = t.Card;
  Follow(t, out);
  const double sb = BalaInfo(t);
  // The till took what it was handed as the sale's insurance payment.
  if (t.Sale >= 0 && ok) FSales[size_t(t.Sale)].Held = sb;
}

void TSimWorld::Save(TSimTill& t) {
  if (t.Sale < 0) return;
  TSimSale& s = FSales[size_t(t.Sale)];
  auto out = Send(t, "sale save");
  for (const string& l : out)
    if (StartsWith(l, "Sale " + s.Code + " saved")) {
      s.Saved = true;
      Note(Has(l, "AfterSave True") ? "sale saved" : "sale saved, AfterSave False");
    } else if (StartsWith(l, "Sale " + s.Code + " not saved")) {
      Note("sale save refused");
      // A sale holding no insurance payment that no live settlement of its
      // own waits for is a cash sale: nothing the host or the centre holds
      // stands in its way, unless a fault of this step does.
      bool waits = false;
      for (const auto& [id, st] : Settlements()) waits |= st.State == "settled" && Pays(s, id);
      if (!FArmed && !FCentreDirty && std::fabs(s.Held) < 0.005 && !waits) {
        Note("check: a refused cash save");
        string why;
        for (const string& k : out)
          if (Has(k, "Box [")) why = k;
        Fail("refused-save", "the cash save of sale " + s.Code + ", which no settlement pays, was refused: " + why);
      }
    }
  Follow(t, out);
  // The host stand-in saves a sale once; the next customer gets a new one.
  if (s.Saved && t.Running) t.Sale = -1;
}

// The reversal's look-up: a bill by its number or a settlement by its
// number, found and cancelled; what it could not find is closed.
void TSimWorld::LookUp(TSimTill& t, bool bySettlement, const string& what) {
  FLookUpBySettlement = bySettlement;
  FLookUpWhat = what;
  // The cancel needs the retail form's document, as at a real till.
  if (t.Sale < 0) OpenSale(t, false);
  // Sometimes the account window waits while another till acts: what the
  // look-up found may change before the cancel is decided.
  std::vector<TSimTill*> others;
  for (TSimTill& u : FTills)
    if (&u != &t && u.Running && u.Sale >= 0) others.push_back(&u);
  const bool ask = !FEnding && !others.empty() && FRng.Chance(40);
  Send(t, ask ? "account ask" : "account yes");
  std::vector<string> all = Plug(t, "CanelBalance");
  if (t.Running && t.Shown.empty()) {
    Follow(t, all);
    return;
  }
  if (bySettlement) {
    auto o = Send(t, "click rbCode");
    all.insert(all.end(), o.begin(), o.end());
  }
  auto o = Send(t, "type " + what);
  all.insert(all.end(), o.begin(), o.end());
  o = Send(t, "click BitBtn1");
  all.insert(all.end(), o.begin(), o.end());
  if (t.Running && t.Shown == "account") {
    TSimTill& u = *others[size_t(FRng.Below(int(others.size())))];
    Note("look-up: another till acts before the cancel");
    Observe(t);
    if (FRng.Chance(60)) Save(u);
    else Settle(u);
    Observe(u);
    o = Send(t, "account yes");
    all.insert(all.end(), o.begin(), o.end());
  }
  bool notFound = false;
  for (const string& l : all) notFound |= Has(l, "未找到此单据");
  if (t.Running && !t.Shown.empty()) {
    o = Send(t, "click BitBtn2");
    all.insert(all.end(), o.begin(), o.end());
  }
  Note(string("look-up ") + (bySettlement ? "by settlement" : "by bill") + (notFound ? ": not found" : ": found"));
  // A settlement the cashier was sent to cancel that is live and cannot
  // be found leaves the cashier no way. (One the cashier picked alone may
  // not be stored yet: its till's journal stores it, or it waits there.)
  if (bySettlement && notFound && FAdvising) {
    auto c = Settlements();
    auto it = c.find(what);
    if (it != c.end() && it->second.State == "settled")
      Fail("advice", "the look-up answers not found for live settlement " + what + ", which a message said to cancel there");
  }
  Follow(t, all);
}

// Plans a fault for the step about to run: the centre's or the host's
// reply lost before or after its work, an answer cut or changed, a till
// killed amid the host's work.
void TSimWorld::ArmFault(TSimTill& t, const std::string& step, bool& centreArmed, string& hostArmed) {
  if (!FRng.Chance(FEnding ? 0 : 18)) return;
  FArmed = true;
  const bool centre = FRng.Chance(60);
  // Sometimes the host and the centre both fail in the one step; the
  // second fault is drawn apart.
  const bool both = FWays.Chance(25);
  if (centre || both) ArmCentreFault(t, step, centre ? FRng : FWays), centreArmed = true;
  if (!centre || both) ArmHostFault(t, centre ? FWays : FRng, hostArmed);
  if (both) Note("fault: host and centre in one step");
}

void TSimWorld::ArmCentreFault(TSimTill& t, const std::string& step, TSimRng& rng) {
  static const std::vector<string> centreSteps = {"03", "48", "confirm", "confirm:48", "42", "confirm:42",
                                                 "cancel", "cancel:48", "Q48"};
  // Answers damaged on their way mostly where an answer is read.
  int kind = step == "pre" ? rng.Below(12) : rng.Below(10);
  if (kind >= 10) kind = 9;
  if (kind < 6) {
    string s = rng.Pick(centreSteps);
    string cmd = "centre fail " + s + (rng.Chance(50) ? " before " : " after ") + std::to_string(1 + rng.Below(2));
    Send(t, cmd);
    Note("fault: " + cmd.substr(7, cmd.size() - 9));
  } else if (kind < 8) {
    static const std::vector<int> cuts = {0, 60, 200, 400, 700};
    string code = rng.Chance(70) ? "48" : "03";
    int cut = rng.Pick(cuts);
    Send(t, "centre answer " + code + " cut " + std::to_string(cut));
    if (code == "48") FDamagedAnswer = "cut to " + std::to_string(cut) + " bytes";
    Note("fault: answer " + code + " cut");
  } else {
    static const std::vector<std::pair<string, string>> sets = {
        {"aac001", "-"}, {"aac001_out", "-"}, {"ykb904", "-"}, {"ykb902", "-0.00"}, {"ykb001", "abc"}, {"ykb902", "-"}};
    auto [name, value] = rng.Pick(sets);
    if (name == "aac001" && rng.Chance(70)) {
      // An answer that names no person at all.
      Send(t, "centre answer 48 drop aac001");
      Send(t, "centre answer 48 drop aac001_out");
      Note("fault: answer names no person");
      FDamagedAnswer = "naming no person";
    } else {
      Send(t, "centre answer 48 set " + name + " " + value);
      Note("fault: answer 48 set " + name);
      // Zero written with a minus sign is a cash part of zero, and an
      // answer may name its person once.
      if (value != "-0.00" && name != "aac001_out") FDamagedAnswer = "with " + name + " \"" + value + "\"";
    }
  }
}

void TSimWorld::ArmHostFault(TSimTill& t, TSimRng& rng, string& hostArmed) {
  static const std::vector<string> hostSteps = {"VQ_RetailSSPayInfoIns", "XF_YBKV_RebackRetail", "OpenSql",
                                               "ExecuteSQL"};
  hostArmed = rng.Pick(hostSteps);
  int w = rng.Below(10);
  string when = w < 4 ? "before" : w < 8 ? "after" : "kill";
  string cmd = "host fail " + hostArmed + " " + when + " " + std::to_string(1 + rng.Below(3));
  Send(t, cmd);
  Note("fault: host " + hostArmed + " " + when);
}

void TSimWorld::RandomStep() {
  TSimTill& t = FTills[size_t(FRng.Below(int(FTills.size())))];
  ++FStep;
  if (!t.Running) {
    Start(t);
    return;
  }
  if (!t.Todo.empty() && FRng.Chance(70)) {
    DoAdvice(t);
    return;
  }
  TSimSale* s = t.Sale >= 0 ? &FSales[size_t(t.Sale)] : nullptr;
  int r = FRng.Below(100);
  bool centreArmed = false;
  string hostArmed;
  FArmed = false;
  FDamagedAnswer.clear();
  auto disarm = [&] {
    FArmed = false;
    FDamagedAnswer.clear();
    // The centre's plans outlive a till killed amid the step: another
    // till, or this one when it starts again, clears them.
    if (centreArmed) FCentreDirty = true;
    for (TSimTill& u : FTills)
      if (FCentreDirty && u.Running) {
        Send(u, "centre fail clear");
        FCentreDirty = false;
      }
    if (!hostArmed.empty() && t.Running) Send(t, "host fail " + hostArmed + " before 0");
  };
  // Most steps go the sale's usual way (card, pre-settlement, settlement,
  // save); the rest go any way.
  if (s && FRng.Chance(60)) {
    // Settled with the card now read; a cashier who swapped the card
    // (the wrong one first) settles again with this one.
    const bool settled = s->SettledHere && s->SettledPerson == t.Card;
    if (t.Card.empty()) r = 8;
    else if (!s->PreOk && !settled) r = 30;
    else if (!settled) r = 48;
    else r = FRng.Chance(80) ? 63 : 8 + FRng.Below(22);  // save, or another card first
  }
  if (!s || r < 8) {
    OpenSale(t, FRng.Chance(25));
  } else if (r < 30) {
    // The customer's card, or another's (the wrong card first).
    string person = FRng.Chance(75) ? s->Customer : FRng.Pick(FPersons);
    ArmFault(t, "card", centreArmed, hostArmed);
    ReadCard(t, person);
  } else if (r < 48) {
    ArmFault(t, "pre", centreArmed, hostArmed);
    PreSettle(t);
  } else if (r < 63) {
    ArmFault(t, "settle", centreArmed, hostArmed);
    Settle(t);
  } else if (r < 73) {
    ArmFault(t, "save", centreArmed, hostArmed);
    Save(t);
  } else if (r < 78) {
    auto out = Plug(t, "ClearCardInfo");
    t.Card.clear();
    Follow(t, out);
  } else if (r < 86) {
    // A reversal: a saved sale by its number, or a settlement by its.
    std::vector<string> codes;
    for (const TSimSale& o : FSales)
      if (o.Saved && !o.Settled.empty()) codes.push_back(o.Code);
    auto c = Settlements();
    std::vector<string> ids;
    for (const auto& [id, st] : c)
      if (st.State == "settled") ids.push_back(id);
    ArmFault(t, "reverse", centreArmed, hostArmed);
    if (!codes.empty() && FRng.Chance(55)) LookUp(t, false, FRng.Pick(codes));
    else if (!ids.empty()) LookUp(t, true, FRng.Pick(ids));
  } else if (r < 95) {
    Stop(t, false);
  } else {
    Stop(t, true);
  }
  disarm();
}

string TSimWorld::Run() {
  SimResetPool(FOpt);
  FDir = FOpt.Pool->Dir;
  const int tills = 1 + FRng.Below(3);
  FPersons = {"10000001", "10000002", "10000003"};
  for (int i = 1; i <= tills; ++i) {
    TSimTill t;
    t.No = i;
    t.Dir = FDir + "/till" + std::to_string(i);
    t.Lib = t.Dir + "/" + FOpt.Plugin.substr(FOpt.Plugin.rfind('/') + 1);
    FTills.push_back(t);
  }
  Start(FTills[0]);
  // A third person with a small balance: the account pays part.
  Send(FTills[0], "centre person 10000003 王五 1 50 30.00 330100 在职");
  const int steps = 25 + FRng.Below(40);
  for (int i = 0; i < steps && FFailure.empty(); ++i) {
    FKnown = Settlements();
    size_t logAt = FLog.size();
    TSimTill* acting = nullptr;
    // Which till acts is chosen inside; observe all of them (only one ran).
    RandomStep();
    for (size_t k = logAt; k < FLog.size() && !acting; ++k)
      for (TSimTill& t : FTills)
        if (StartsWith(FLog[k], "t" + std::to_string(t.No))) acting = &t;
    if (acting) Observe(*acting);
    NoteJournals();
    Check();
  }
  if (!FFailure.empty()) return FFailure;
  // The end: every till opens again, and each customer comes back once, at
  // a till, and follows every message. A refusal may last until another
  // customer's round (the sale it waits for is theirs): a person refused
  // tries once more after each other customer's round, never more, so a
  // refusal that lasts is seen.
  FEnding = true;
  for (TSimTill& t : FTills)
    if (!t.Running) Start(t);
  auto round = [&](TSimTill& t, const string& p, string& why) {
    FKnown = Settlements();
    // A fresh sale of the person's goods, the card, a pre-settlement:
    // whatever refuses the person says so now, and the cashier follows it.
    OpenSale(t, false);
    if (t.Sale >= 0) FSales[size_t(t.Sale)].Customer = p;
    ReadCard(t, p);
    auto pre = Plug(t, "ssEvaluateBalance");
    bool ok = false;
    for (const string& l : pre) ok |= l == "plug ssEvaluateBalance: True";
    for (const string& l : pre)
      if (Has(l, "Box [")) why = l;
    Follow(t, pre);
    if (t.Running) Plug(t, "ssClearEvaluateBalance");
    Observe(t);
    // Checked step by step, as before the end: a check over several tills'
    // steps cannot tell which step changed what (a bill reversed by its own
    // settlement's cancel run again at one till, in the round where another
    // till cancelled a settlement of its number, is taken for that one's).
    Check();
    for (int k = 0; k < 8 && FFailure.empty(); ++k) {
      TSimTill* next = nullptr;
      for (TSimTill& u : FTills)
        if (!next && u.Running && !u.Todo.empty()) next = &u;
      if (!next) break;
      FKnown = Settlements();
      DoAdvice(*next);
      Observe(*next);
      Check();
    }
    if (t.Running) {
      auto out = Plug(t, "ClearCardInfo");
      t.Card.clear();
      Follow(t, out);
    }
    if (!t.Running) Start(t);
    Check();
    return ok;
  };
  std::set<string> refused;
  for (size_t i = 0; i < FPersons.size() && FFailure.empty(); ++i) {
    TSimTill& t = FTills[i % FTills.size()];
    string why;
    if (round(t, FPersons[i], why)) refused.erase(FPersons[i]);
    else refused.insert(FPersons[i]);
    for (const string& q : FPersons)
      if (q != FPersons[i] && refused.count(q) && FFailure.empty()) {
        Note("end: a refused person tries again after another's round");
        if (round(t, q, why)) refused.erase(q);
      }
  }
  if (!FFailure.empty()) return FFailure;
  // No person stays refused: each can settle a new sale, at once or once
  // the messages of that try were followed.
  TSimTill& t = FTills[0];
  for (const string& p : FPersons) {
    string why;
    if (!round(t, p, why) && FFailure.empty() && !round(t, p, why))
      Fail("end-refused", "at the end person " + p + " is still refused: " + why);
    if (t.Sale >= 0) FSales[size_t(t.Sale)].Gone = true;
  }
  Send(t, "centre fail clear");
  if (!FFailure.empty()) return FFailure;
  NoteJournals();
  CheckEnd();
  return FFailure;
}

string TSimWorld::Steps() const {
  std::ostringstream o;
  for (const string& l : FLog) o << "  " << l << '\n';
  if (FKeepScripts) {
    for (const TSimTill& t : FTills)
      for (size_t i = 0; i < t.Scripts.size(); ++i) {
        o << "  -- till " << t.No << ", start " << i + 1 << " (kelohost run " << "till" << t.No << "/"
          << FOpt.Plugin.substr(FOpt.Plugin.rfind('/') + 1) << " - SCRIPT --db host.db):\n";
        for (const string& s : t.Scripts[i]) o << "     " << s << '\n';
      }
  }
  return o.str();
}

// ---- the runner -----------------------------------------------------------------------------------

struct TSimResult {
  uint64_t Seed;
  string Failure;
  std::set<string> Coverage;
};

TSimResult RunSeed(const TSimOptions& o, uint64_t seed, const string& only) {
  TSimResult r{seed, "", {}};
  TSimWorld w(o, seed, true, only);
  try {
    r.Failure = w.Run();
  } catch (const std::exception& e) {
    r.Failure = string("simulation error: ") + e.what();
  }
  r.Coverage = w.Coverage();
  if (!r.Failure.empty()) r.Failure += "\n" + w.Steps();
  return r;
}

double NowSeconds() {
  timeval tv;
  ::gettimeofday(&tv, nullptr);
  return double(tv.tv_sec) + tv.tv_usec / 1e6;
}

int Usage() {
  std::fprintf(stderr,
               "usage: YbTillsSim KELOHOST PLUGIN [--seeds A-B | --seed N | --seed-list N,N,... | --random N] [--jobs J]\n"
               "                  [--fault-seeds SEED:KIND[:fails],...] [--expect-fail SEED:KIND,...] [--skip KIND,...] [--verbose] [--keep] [--exec]\n"
               "                  [--coverage]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  ::signal(SIGPIPE, SIG_IGN);
  TSimOptions opt;
  opt.Kelohost = argv[1];
  opt.Plugin = argv[2];
  opt.Centre = opt.Plugin.substr(0, opt.Plugin.rfind('/') + 1) + "libYbCentre.so";
  std::vector<uint64_t> seeds;
  std::map<uint64_t, string> expectFail, only;
  int jobs = 1;
  bool coverage = false, random = false;
  for (int i = 3; i < argc; ++i) {
    string a = argv[i];
    auto next = [&]() -> string { return i + 1 < argc ? argv[++i] : string(); };
    if (a == "--seeds") {
      string r = next();
      size_t dash = r.find('-');
      if (dash == string::npos) return Usage();
      uint64_t from = std::strtoull(r.c_str(), nullptr, 10), to = std::strtoull(r.c_str() + dash + 1, nullptr, 10);
      for (uint64_t s = from; s <= to; ++s) seeds.push_back(s);
    } else if (a == "--seed-list") {
      std::stringstream ss(next());
      string item;
      while (std::getline(ss, item, ','))
        if (!item.empty()) seeds.push_back(std::strtoull(item.c_str(), nullptr, 10));
    } else if (a == "--seed") {
      seeds.push_back(std::strtoull(next().c_str(), nullptr, 10));
    } else if (a == "--random") {
      uint64_t n = std::strtoull(next().c_str(), nullptr, 10);
      uint64_t base = (uint64_t(::getpid()) << 32) ^ uint64_t(NowSeconds() * 1000);
      for (uint64_t s = 0; s < n; ++s) seeds.push_back((base + s * 7919) % 1000000000000ull);
      random = true;
    } else if (a == "--jobs") {
      jobs = std::max(1, std::atoi(next().c_str()));
    } else if (a == "--expect-fail" || a == "--fault-seeds") {
      // SEED:KIND[:fails],...: a fault kept as a seed, run with checks of
      // that kind only. It passes once its fault is fixed; ":fails" (or
      // --expect-fail) marks a fault not fixed yet: the seed must fail so,
      // and passing is reported, so the mark is taken off.
      std::stringstream ss(next());
      string item;
      while (std::getline(ss, item, ',')) {
        if (item.empty()) continue;
        uint64_t seed = std::strtoull(item.c_str(), nullptr, 10);
        size_t colon = item.find(':');
        string kind = colon == string::npos ? string() : item.substr(colon + 1);
        bool fails = a == "--expect-fail";
        if (size_t mark = kind.find(':'); mark != string::npos) {
          if (kind.substr(mark + 1) != "fails") return Usage();
          kind.erase(mark), fails = true;
        }
        only[seed] = kind;
        if (fails) expectFail[seed] = kind;
        seeds.push_back(seed);
      }
    } else if (a == "--verbose") {
      opt.Verbose = true;
    } else if (a == "--skip") {
      std::stringstream ss(next());
      string k;
      while (std::getline(ss, k, ',')) opt.Skip.insert(k);
    } else if (a == "--exec") {
      opt.Exec = true;
    } else if (a == "--keep") {
      opt.Keep = true;
    } else if (a == "--coverage") {
      coverage = true;
    } else {
      return Usage();
    }
  }
  if (seeds.empty()) return Usage();
  std::sort(seeds.begin(), seeds.end());
  seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());

  // One copy of the libraries for every till of every seed (hard links).
  char tmpl[] = "/dev/shm/ybsim-base-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  opt.Base = tmpl;
  for (const string& f : {opt.Plugin, opt.Centre}) {
    string cmd = "cp '" + f + "' '" + opt.Base + "/'";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "cannot copy %s\n", f.c_str());
      return 1;
    }
  }

  // Workers take every J-th seed and report one line per seed: "S seed",
  // "C key" for coverage, "F text" lines for a failure, "E" at its end.
  const double started = NowSeconds();
  std::vector<std::pair<pid_t, FILE*>> workers;
  jobs = std::min<int>(jobs, int(seeds.size()));
  for (int j = 0; j < jobs; ++j) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return 1;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(p[0]);
      FILE* out = ::fdopen(p[1], "w");
      TSimPool pool;
      try {
        SimMakePool(opt, pool);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        ::_exit(1);
      }
      for (size_t k = size_t(j); k < seeds.size(); k += size_t(jobs)) {
        auto e = only.find(seeds[k]);
        TSimResult r = RunSeed(opt, seeds[k], e == only.end() ? string() : e->second);
        std::fflush(stdout);
        std::fprintf(out, "S %llu\n", static_cast<unsigned long long>(r.Seed));
        for (const string& c : r.Coverage) std::fprintf(out, "C %s\n", c.c_str());
        if (!r.Failure.empty()) {
          std::stringstream ss(r.Failure);
          string line;
          while (std::getline(ss, line)) std::fprintf(out, "F %s\n", line.c_str());
        }
        std::fprintf(out, "E\n");
        std::fflush(out);
      }
      std::fclose(out);
      pool.Close();
      if (!opt.Keep) std::filesystem::remove_all(pool.Dir);
      ::_exit(0);
    }
    ::close(p[1]);
    workers.push_back({pid, ::fdopen(p[0], "r")});
  }
  std::map<string, size_t> cover;
  size_t done = 0, failed = 0, unexpected = 0;
  std::vector<uint64_t> failedSeeds, passedExpected;
  double lastShown = 0;
  const bool tty = ::isatty(2);
  // Read the workers in turn, a seed's report at a time.
  std::vector<bool> open(workers.size(), true);
  size_t left = workers.size();
  while (left > 0) {
    for (size_t w = 0; w < workers.size(); ++w) {
      if (!open[w]) continue;
      char buf[65536];
      uint64_t seed = 0;
      std::vector<string> failure;
      bool any = false;
      while (std::fgets(buf, sizeof buf, workers[w].second)) {
        any = true;
        string l = buf;
        if (!l.empty() && l.back() == '\n') l.pop_back();
        if (StartsWith(l, "S ")) seed = std::strtoull(l.c_str() + 2, nullptr, 10);
        else if (StartsWith(l, "C ")) cover[l.substr(2)]++;
        else if (StartsWith(l, "F ")) failure.push_back(l.substr(2));
        else if (l == "E") break;
      }
      if (!any) {
        open[w] = false;
        --left;
        continue;
      }
      ++done;
      bool expected = false;
      if (auto e = expectFail.find(seed); e != expectFail.end())
        expected = failure.empty() || e->second.empty() || StartsWith(failure[0], "[" + e->second + "]");
      if (!failure.empty()) {
        ++failed;
        failedSeeds.push_back(seed);
        if (!expected) ++unexpected;
        std::printf("%s seed %llu: %s\n", expected ? "EXPECTED FAILURE" : "FAILED", static_cast<unsigned long long>(seed),
                    failure[0].c_str());
        if (!expected || opt.Verbose)
          for (size_t i = 1; i < failure.size(); ++i) std::printf("%s\n", failure[i].c_str());
        std::printf("  replay: YbTillsSim KELOHOST PLUGIN --seed %llu --verbose\n", static_cast<unsigned long long>(seed));
        std::fflush(stdout);
      } else if (expectFail.count(seed)) {
        passedExpected.push_back(seed);
      }
      double now = NowSeconds();
      if (now - lastShown > 2 || done == seeds.size()) {
        lastShown = now;
        std::fprintf(stderr, "%s%zu/%zu seeds, %zu failed, %.1f runs/s%s", tty ? "\r" : "", done, seeds.size(), failed,
                     double(done) / std::max(0.001, now - started), tty ? "" : "\n");
        std::fflush(stderr);
      }
    }
  }
  for (auto& [pid, f] : workers) {
    std::fclose(f);
    int st = 0;
    ::waitpid(pid, &st, 0);
  }
  if (tty) std::fprintf(stderr, "\n");
  string cmd = "rm -rf '" + opt.Base + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", opt.Base.c_str());
  const double took = NowSeconds() - started;
  std::printf("%zu seeds%s in %.0f s (%.1f runs/s), %zu failed", done, random ? " (random)" : "", took,
              double(done) / std::max(0.001, took), failed);
  if (!failedSeeds.empty()) {
    std::printf(":");
    for (size_t i = 0; i < failedSeeds.size() && i < 40; ++i)
      std::printf(" %llu", static_cast<unsigned long long>(failedSeeds[i]));
  }
  std::printf("\n");
  if (coverage || opt.Verbose) {
    std::printf("coverage (seeds reaching each journal state, refusal and message):\n");
    for (const auto& [k, n] : cover) std::printf("  %7zu  %s\n", n, k.c_str());
  }
  // A seed kept as a fault's case that passes means the fault is mended:
  // said, so the list is updated.
  for (uint64_t s : passedExpected)
    std::printf("seed %llu was expected to fail and passed\n", static_cast<unsigned long long>(s));
  return unexpected > 0 || !passedExpected.empty() ? 1 : 0;
}
