// A second planner for the invoice export, written the plain way: it walks
// the rows once and, for every exported row, scans the whole grid for the
// rows to merge, for the next row of the group and for the group's bill
// numbers (rows times rows), keeping lists as texts and looking items up
// whole. The tests and the benchmark check that the engine's linear planner
// gives the same documents and marks.
#pragma once

#include "platform/rtl/Numbers.h"
#include "taxexport/uPtypeDzExport.h"

namespace dzliteral {

// Two faults of the plain reading that the engine does not have, switched
// on by the tests that show what they break (both off by default):
// - SubstringLists: "the list does not already contain it" read as a
//   substring test, so "XS-1" counts as held by "XS-10";
// - NextRowUnfiltered: with 按单位合并 a group closes when the next row (any
//   row, also one that is refused) has another buyer, so a refused row of
//   the same buyer keeps the group open and it is never saved.
struct TLiteralFaults {
  bool SubstringLists = false;
  bool NextRowUnfiltered = false;
};
inline TLiteralFaults Faults;

// Whether the comma-joined list holds the item (whole items compared).
inline bool ListHolds(const String& list, const String& item, bool listStarted) {
  if (!listStarted) return false;
  if (Faults.SubstringLists) return list.find(item) != String::npos;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    String piece = list.substr(start, comma == String::npos ? String::npos : comma - start);
    if (piece == item) return true;
    if (comma == String::npos) return false;
    start = comma + 1;
  }
}

inline bool StaticOk(const TDzRow& r, bool head, bool line) {
  return !r.Ssflbm.empty() && DzXMLRefusal(r, head, line, r.Row).empty();
}

inline TDzPlan PlanDetail(const TDzExportOptions& o, const TDzInput& in) {
  TDzPlan plan;
  const auto& rows = in.Rows;
  Integer n = Integer(rows.size());
  std::vector<Integer> flag(rows.size());
  for (Integer i = 0; i < n; ++i) flag[size_t(i)] = rows[size_t(i)].HbFlag;
  auto exportable = [&](Integer k) {
    const TDzRow& r = rows[size_t(k)];
    return r.Ticked && flag[size_t(k)] != 8 && StaticOk(r, true, true);
  };
  TDzDocument doc;
  bool open = false, first = true;
  Integer curBuyer = 0, prevBuyer = 0, curBill = 0, prevBill = 0;
  auto save = [&] {
    if (open) plan.Documents.push_back(doc);
    open = false;
  };
  for (Integer i = 0; i < n; ++i) {
    const TDzRow& r = rows[size_t(i)];
    if (!r.Ticked || flag[size_t(i)] == 8) continue;
    if (r.Ssflbm.empty()) {
      plan.Refusals.push_back("第" + IntToStr(r.Row) + "行，税务分类编码为空，不能导出！");
      continue;
    }
    String bad = DzXMLRefusal(r, true, true, r.Row);
    if (!bad.empty()) {
      plan.Refusals.push_back(bad);
      continue;
    }
    prevBuyer = curBuyer;
    curBuyer = r.BRec;
    curBill = r.BillId;
    auto start = [&] {
      doc = TDzDocument();
      doc.Djh = r.Djh, doc.Gfmc = r.Gfmc, doc.Gfsh = r.Gfsh, doc.Gfyhzh = r.Gfyhzh, doc.Gfdzdh = r.Gfdzdh;
      doc.Bz = r.Bz;
      open = true;
    };
    if (!o.MergeByBuyer) {
      if (!first && prevBill != curBill) save();
      if (first || curBill != prevBill) start();
    } else if (first || curBuyer != prevBuyer) {
      start();
      // The group's bill numbers: this row and the exportable rows after
      // it up to the first of another buyer.
      String list;
      bool started = false;
      for (Integer k = i; k < n; ++k) {
        if (!exportable(k)) continue;
        if (rows[size_t(k)].BRec != curBuyer) break;
        const String& djh = rows[size_t(k)].Djh;
        if (!ListHolds(list, djh, started)) {
          list += started ? "," + djh : djh;
          started = true;
        }
      }
      doc.Djh = list.empty() ? r.Bz : list;
      doc.Bz = doc.Djh;
    }
    std::vector<const TDzRow*> merged;
    if (o.MergeSameProduct) {
      for (Integer k = 0; k < n; ++k) {
        const TDzRow& m = rows[size_t(k)];
        if (k == i || m.Djh != r.Djh) continue;
        if (o.MergeByBuyer ? m.BRec != r.BRec : m.BillId != r.BillId) continue;
        if (!exportable(k) || m.PRec != r.PRec || m.Dj != r.Dj) continue;
        flag[size_t(k)] = 8;
        merged.push_back(&m);
        doc.Marks.push_back({true, m.BillId, m.Ord});
      }
    }
    for (TDzSph& s : DzMergeSph(o, r, merged)) doc.Lines.push_back(std::move(s));
    doc.Marks.push_back({true, curBill, r.Ord});
    doc.Rows.push_back(r.Row);
    doc.NameBuyer = r.Gfmc;
    doc.NameBill = r.Djh;
    prevBill = curBill;
    first = false;
    if (o.MergeByBuyer) {
      Integer next = i + 1;
      while (!Faults.NextRowUnfiltered && next < n && !exportable(next)) ++next;
      if (next >= n || rows[size_t(next)].BRec != curBuyer) save();
    }
  }
  if (!o.MergeByBuyer) save();
  return plan;
}

inline TDzPlan PlanWholeBill(const TDzExportOptions& o, const TDzInput& in) {
  TDzPlan plan;
  const auto& bills = in.Rows;
  const auto& lines = in.Lines;
  Integer nb = Integer(bills.size()), nl = Integer(lines.size());
  std::vector<Integer> flag(lines.size());
  for (Integer i = 0; i < nl; ++i) flag[size_t(i)] = lines[size_t(i)].HbFlag;
  auto takes = [&](const TDzRow& b, const TDzRow& l) {
    return l.BillId == b.BillId && l.Djh == b.Djh && (!o.MergeByBuyer || l.BRec == b.BRec);
  };
  // What refuses a ticked bill; empty when it is exported.
  auto refusal = [&](const TDzRow& b) -> String {
    for (const TDzRow& l : lines)
      if (l.BillId == b.BillId && l.Ssflbm.empty())
        return "第" + IntToStr(b.Row) + "行明细中，存在税务分类编码为空，不能导出！";
    bool any = false;
    for (const TDzRow& l : lines) any = any || (takes(b, l) && l.HbFlag != 8);
    if (!any) return "第" + IntToStr(b.Row) + "行没有明细，不能导出！";
    String bad = DzXMLRefusal(b, true, false, b.Row);
    for (const TDzRow& l : lines)
      if (bad.empty() && takes(b, l) && l.HbFlag != 8) bad = DzXMLRefusal(l, false, true, b.Row);
    return bad;
  };
  // A bill's refusal depends only on the rows as read: worked out once.
  std::vector<int> known(bills.size(), -1);
  auto exportable = [&](Integer k) {
    if (known[size_t(k)] < 0) known[size_t(k)] = bills[size_t(k)].Ticked && refusal(bills[size_t(k)]).empty();
    return known[size_t(k)] == 1;
  };

  TDzDocument doc;
  bool first = true;
  Integer curBuyer = 0, prevBuyer = 0;
  String ids;
  for (Integer b = 0; b < nb; ++b) {
    const TDzRow& bill = bills[size_t(b)];
    if (!bill.Ticked) continue;
    String why = refusal(bill);
    if (!why.empty()) {
      plan.Refusals.push_back(why);
      continue;
    }
    Integer curBill = bill.BillId;
    prevBuyer = curBuyer;
    curBuyer = bill.BRec;
    if (!o.MergeByBuyer || first || curBuyer != prevBuyer) {
      doc = TDzDocument();
      doc.Djh = bill.Djh, doc.Gfmc = bill.Gfmc, doc.Gfsh = bill.Gfsh, doc.Gfyhzh = bill.Gfyhzh;
      doc.Gfdzdh = bill.Gfdzdh, doc.Bz = bill.Bz;
      // The group's bills: this one, with 按单位合并 also the exportable
      // bills after it up to the first of another buyer.
      String list;
      ids.clear();
      for (Integer k = b; k < nb; ++k) {
        if (!exportable(k)) continue;
        if (k > b && (!o.MergeByBuyer || bills[size_t(k)].BRec != curBuyer)) break;
        list += (k == b ? "" : ",") + bills[size_t(k)].Djh;
        ids += (k == b ? "" : ",") + IntToStr(bills[size_t(k)].BillId);
      }
      if (o.MergeByBuyer) {
        doc.Djh = list.empty() ? bill.Bz : list;
        doc.Bz = doc.Djh;
      }
    }
    first = false;
    for (Integer i = 0; i < nl; ++i) {
      const TDzRow& l = lines[size_t(i)];
      if (!takes(bill, l) || flag[size_t(i)] == 8) continue;
      std::vector<const TDzRow*> merged;
      if (o.MergeSameProduct) {
        for (Integer k = 0; k < nl; ++k) {
          const TDzRow& m = lines[size_t(k)];
          if (k == i || (!o.MergeByBuyer && m.BillId != curBill) || m.Djh != l.Djh) continue;
          if (!ListHolds(ids, IntToStr(m.BillId), true) || flag[size_t(k)] == 8) continue;
          if (m.PRec != l.PRec || m.Dj != l.Dj) continue;
          flag[size_t(k)] = 8;
          merged.push_back(&m);
          doc.Marks.push_back({false, m.BillId, 0});
        }
      }
      for (TDzSph& s : DzMergeSph(o, l, merged)) doc.Lines.push_back(std::move(s));
      doc.Marks.push_back({false, curBill, 0});
    }
    doc.Rows.push_back(bill.Row);
    doc.NameBuyer = bill.Gfmc;
    doc.NameBill = bill.Djh;
    bool saveNow = true;
    if (o.MergeByBuyer) {
      Integer next = b + 1;
      while (!Faults.NextRowUnfiltered && next < nb && !exportable(next)) ++next;
      saveNow = next >= nb || bills[size_t(next)].BRec != curBuyer;
    }
    if (saveNow) plan.Documents.push_back(doc);
  }
  return plan;
}

inline TDzPlan Plan(const TDzExportOptions& o, const TDzInput& in) {
  if (o.Mode == TDzExportMode::WholeBill) return PlanWholeBill(o, in);
  if (o.Mode == TDzExportMode::Detail) return PlanDetail(o, in);
  return TDzPlan();
}

}  // namespace dzliteral
