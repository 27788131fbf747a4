// The grid's command menu: the tag-numbered menu object, the commands in
// their fixed order, the column's preparation and a right click through the
// form's input.
#include "bizgrid/tests/BandGridFixture.h"

#include "platform/ui/Menus.h"

using enum TFieldsList;

// The checks build on one another: each tag depends on the items added or cleared before it, so
// moving or adding an AddItem call shifts what follows. Slot 0 is never handed out, so a capacity
// of 10 holds tags 1 to 9 and the tenth item is the one that grows it to 20.
TEST(GPopupMenu, TagsFromOneGrowingByTenAndFreedBySubMenus) {
  TOwned<TGPopupMenu> menu = MakeOwned<TGPopupMenu>(nullptr);
  EXPECT_EQ(menu->ItemCapacity(), 10);
  for (Integer i = 1; i <= 9; ++i) EXPECT_EQ(menu->AddItem("c" + IntToStr(i), 0), i);
  EXPECT_EQ(menu->AddItem("c10", 0), 10);
  EXPECT_EQ(menu->ItemCapacity(), 20);
  // Three ways to get null: the unused slot 0, tag 11, which is within the capacity but not yet
  // given out, and tag 20, the first index past the end.
  EXPECT_EQ(menu->MenuItem(0), nullptr);
  EXPECT_EQ(menu->MenuItem(11), nullptr);
  EXPECT_EQ(menu->MenuItem(20), nullptr);
  // A parent nobody has puts the item at the top level.
  const Integer orphan = menu->AddItem("orphan", 77);
  EXPECT_EQ(menu->MenuItem(orphan)->Parent(), menu->Items());
  // Sub-items (with theirs) give their tags back; the next item reuses them.
  const Integer a = menu->AddItem("a", 3);
  // b hangs under a, not under item 3, so clearing item 3 has to go down two levels to free both
  // tags.
  const Integer b = menu->AddItem("b", a);
  EXPECT_EQ(menu->MenuItem(b)->Parent(), menu->MenuItem(a));
  menu->ClearSubMenu(3);
  EXPECT_EQ(menu->MenuItem(3)->Count(), 0);
  EXPECT_EQ(menu->MenuItem(a), nullptr);
  EXPECT_EQ(menu->MenuItem(b), nullptr);
  // The tags of a and b are both free by now, and it is the one given out first that has to come
  // back.
  EXPECT_EQ(menu->AddItem("again", 0), a);
  // A click reports the item's tag and caption; a form's own item is told
  // apart.
  struct Sink {
    std::vector<std::pair<Integer, String>> clicks;
    void Clicked(TObject*, Integer t, const String& c) { clicks.push_back({t, c}); }
  } sink;
  menu->OnPopupMenuClick = TPopupMenuClickEvent(&sink, &Sink::Clicked);
  menu->MenuItem(5)->Click();
  EXPECT_EQ(sink.clicks, (std::vector<std::pair<Integer, String>>{{5, "c5"}}));
  // AddMenuItem returns the item itself, not a tag, and isDevMenu tells such items from the tagged
  // ones.
  TMenuItem* own = menu->AddMenuItem("分类汇总", TNotifyEvent());
  EXPECT_TRUE(menu->isDevMenu(own));
  EXPECT_FALSE(menu->isDevMenu(menu->MenuItem(5)));
}

TEST_F(BandGridTest, CommandsCarryTheirTagsAndStartAsConstructionLeavesThem) {
  TGPopupMenu* menu = grid->NewPopupMenu();
  const char* captions[] = {"▼ 显示设置菜单", "隐藏此列(&Y)", "增加一列(&Z)", "修改列名称(&X)", "锁定此列(&S)",
                            "取消列锁定(&Q)", "定位(&L)", "过滤(&G)", "基本信息过滤(&J)", "对齐方式和显示格式(&D)",
                            "-", "增加显示字段(&A)", "修改显示字段定义(&B)", "删除显示字段(&D)", "-",
                            "转成Excel(&E)", "转成分布表(&F)", "转成分组表(&I)", "合并(&H)", "-", "收藏",
                            "刷新基本信息文本(&R)", "编辑自定义项", "恢复表格原始状态(&N)", "相关功能(&C)",
                            "左对齐", "右对齐", "居中", "-", "普通格式", "会计格式", "末尾补零式", "大写式",
                            "千分号格式"};
  // The captions array counts from 0 and the tags from 1, so tag 5 is captions[4], "锁定此列(&S)".
  // Tags 1 to 25 sit at the top level and 26 to 34 (the alignments, a separator and the number
  // formats) inside a submenu. A command inserted in the middle would renumber all that follow it.
  for (Integer tag = 1; tag <= 34; ++tag) {
    SCOPED_TRACE(tag);
    ASSERT_NE(menu->MenuItem(tag), nullptr);
    EXPECT_EQ(menu->MenuItem(tag)->Caption(), captions[tag - 1]);
    EXPECT_EQ(menu->MenuItem(tag)->Parent() == menu->Items(), tag <= 25);
  }
  EXPECT_EQ(grid->FTag_Lock, 5);
  EXPECT_EQ(grid->FTag_RelateFunc, 25);
  EXPECT_EQ(grid->AlignmentTag(TAlignment::taCenter), 28);
  EXPECT_EQ(grid->DisplayTag(TDisplayFormat::dfSemicolon), 34);
  // Tag 0 is the answer for a format that has no menu item, which is why IsDFTag must reject 0.
  EXPECT_EQ(grid->DisplayTag(TDisplayFormat::dfAccount0), 0);
  EXPECT_EQ(grid->GetDFByMenuTag(31), TDisplayFormat::dfAccount);
  EXPECT_FALSE(grid->IsDFTag(0));
  EXPECT_EQ(grid->GetAlignmentByTag(27), TAlignment::taRightJustify);
  std::vector<Integer> visible;
  for (Integer tag = 1; tag <= 25; ++tag)
    if (menu->MenuItem(tag)->Visible()) visible.push_back(tag);
  // No DoMenuSet has run on this menu yet, so visibility does not follow the options: moFilter is
  // set below, yet tag 8, "过滤(&G)", is not in the list.
  EXPECT_EQ(visible, (std::vector<Integer>{1, 7, 9, 11, 15, 20, 21, 23}));
  EXPECT_EQ(MenuOptionsBits(grid->MenuOptions()), 0x24FBFFu);
  EXPECT_FALSE(grid->MenuOptions().Contains(TMenuOption::moExpand));
  EXPECT_TRUE(grid->MenuOptions().Contains(TMenuOption::moFilter));
}

TEST_F(BandGridTest, ARightClickPreparesTheMenuForTheColumnAndLocksThroughIt) {
  Open(9001, 6);
  std::vector<std::vector<String>> shown;
  auto inspect = [&](TCustomForm* w) {
    // The clicked column is the selected one while the menu is up.
    EXPECT_EQ(grid->GetSelectedColumn(), Column("Djh"));
    std::vector<String> items;
    for (Integer i = 0; i < w->ControlCount(); ++i) {
      // The popup window's controls give only captions, so the enabled state is read from the menu
      // item with the same caption. A caption that finds no item is listed as enabled.
      TMenuItem* item = grid->NewPopupMenu()->Items()->Find(w->Controls(i)->Caption());
      items.push_back(w->Controls(i)->Caption() + (item && !item->Enabled() ? "(disabled)" : ""));
    }
    shown.push_back(items);
  };
  TModalDriver driver;
  // Both scripts are queued before the first click because the menu opens during the input call.
  // They are used in order: the first popup locks the column, the second unlocks it.
  driver.Expect("TPopupMenuWindow", {TDriverStep::Inspect(inspect), TDriverStep::Click("锁定此列(&S)")});
  driver.Expect("TPopupMenuWindow", {TDriverStep::Inspect(inspect), TDriverStep::Click("取消列锁定(&Q)")});
  // The rectangle is measured once, before the lock, and used for both clicks. The inspector's
  // check on the selected column also shows that Djh is still under that point once it is locked.
  const TRect cell = CellRectOf(Column("Djh"), 2);
  Input(kaRightClick, {cell.Left + 5, cell.Top + 5});
  EXPECT_GT(grid->GetFixedCols(), 0);
  Input(kaRightClick, {cell.Left + 5, cell.Top + 5});
  EXPECT_EQ(grid->GetFixedCols(), 0);
  // Without this check, a menu that never opened would leave its script unused and unnoticed.
  EXPECT_EQ(driver.Pending(), 0u);
  ASSERT_EQ(shown.size(), 2u);
  // The layout group starts closed: its toggle stands for it.
  EXPECT_EQ(shown[0],
            (std::vector<String>{"▼ 显示设置菜单", "锁定此列(&S)", "取消列锁定(&Q)(disabled)", "定位(&L)", "过滤(&G)"}));
  EXPECT_EQ(shown[1],
            (std::vector<String>{"▼ 显示设置菜单", "锁定此列(&S)(disabled)", "取消列锁定(&Q)", "定位(&L)", "过滤(&G)"}));
}

TEST_F(BandGridTest, FilterAndLocateFollowTheOptionsAndTheGrouping) {
  Open(0, 3);
  TGPopupMenu* menu = grid->NewPopupMenu();
  struct Case {
    const char* what;
    uint32_t options;
    TBasicType grouped;
    bool filter, locate, lock, toggle;
  };
  // An option's place in the mask is its enumerator's ordinal, so cases can be built by or-ing
  // bits onto DefaultMenuOptions.
  const uint32_t expand = 1u << Integer(TMenuOption::moExpand);
  const uint32_t locate = 1u << Integer(TMenuOption::moLocate);
  const uint32_t lock = 1u << Integer(TMenuOption::moLock);
  // The "tree" and "grouped" cases each change one thing from "default", and each loses the filter
  // alone. The last three drop the defaults to show that locate and lock each depend on their own
  // bit.
  for (const Case& c : {Case{"default", DefaultMenuOptions, TBasicType::btNo, true, true, true, true},
                        Case{"tree", DefaultMenuOptions | expand, TBasicType::btNo, false, true, true, true},
                        Case{"grouped", DefaultMenuOptions, TBasicType::btPtype, false, true, true, true},
                        Case{"none", 0, TBasicType::btNo, false, false, false, false},
                        Case{"locate only", locate, TBasicType::btNo, false, true, false, false},
                        Case{"lock only", lock, TBasicType::btNo, false, false, true, false}}) {
    SCOPED_TRACE(c.what);
    grid->SetMenuOptions(MenuOptionsOf(c.options));
    grid->SetFenZhuBasicType(c.grouped);
    // The visibility checks read what this call computes, so the options and the grouping must be
    // set first. Each case sets both, so nothing carries over from the case before.
    grid->DoMenuSet(Column("Spmc"));
    EXPECT_EQ(menu->MenuItem(grid->FTag_Filter)->Visible(), c.filter);
    EXPECT_EQ(menu->MenuItem(grid->FTag_Locate)->Visible(), c.locate);
    EXPECT_EQ(menu->MenuItem(grid->FTag_Lock)->Visible(), c.lock);
    // The layout group is closed (its toggle shows while it has members);
    // the base grid's empty command table, missing units and missing
    // handler hide the rest.
    EXPECT_EQ(menu->MenuItem(grid->FTag_MenuExpand)->Visible(), c.toggle);
    for (Integer tag : {2, 3, 4, 9, 10, 12, 13, 14, 16, 17, 18, 19, 21, 22, 23, 24, 25})
      EXPECT_FALSE(menu->MenuItem(tag)->Visible()) << tag;
  }
  grid->SetFenZhuBasicType(TBasicType::btNo);
}

TEST_F(BandGridTest, AlignmentAndFormatItemsChangeTheColumnAndStoreTheLayout) {
  Open(9001, 3);
  // The format and alignment commands act on the selected column; setting it here replaces the
  // right click that would select it.
  grid->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(Column("hsJe")));
  struct Sink {
    std::vector<Integer> tags;
    void Clicked(TObject*, Integer t, const String&) { tags.push_back(t); }
  } sink;
  grid->OnPopupMenuClickEvent = TPopupMenuClickEvent(&sink, &Sink::Clicked);
  grid->NewPopupMenu()->MenuItem(grid->AlignmentTag(TAlignment::taRightJustify))->Click();
  grid->NewPopupMenu()->MenuItem(grid->DisplayTag(TDisplayFormat::dfAccount))->Click();
  EXPECT_EQ(Column("hsJe")->Alignment(), TAlignment::taRightJustify);
  const TColumnConfig* model = grid->ColumnConfig();
  // The model's caption is the field name, not the title the user sees. The entry is copied here,
  // so it has to be read after both clicks.
  const TGridFieldType e = model->GridFieldType(model->GetItemIndexByCaption("hsJe"));
  EXPECT_EQ(e.Alignment, TAlignment::taRightJustify);
  EXPECT_EQ(e.DisplayFormat, TDisplayFormat::dfAccount);
  EXPECT_EQ(grid->GetCellText(Column("hsJe"), 0), "10.50");
  EXPECT_EQ(sink.tags, (std::vector<Integer>{27, 31}));
  const std::vector<String> local = SplitChain(store.LocalLayouts[9001]);
  // The stored layout is a flat chain with five strings for each column, the name first. For hsJe
  // the last two, at i + 3 and i + 4, carry the new alignment and format, both "1" here.
  for (size_t i = 0; i < local.size(); i += 5)
    if (local[i] == "hsJe") {
      EXPECT_EQ(local[i + 3], "1");
      EXPECT_EQ(local[i + 4], "1");
    }
  // A text column takes no number format.
  grid->SetSelectedColumn(static_cast<TvqCustomStdColumn*>(Column("Spmc")));
  grid->NewPopupMenu()->MenuItem(grid->DisplayTag(TDisplayFormat::dfBig))->Click();
  EXPECT_EQ(model->GridFieldType(model->GetItemIndexByCaption("Spmc")).DisplayFormat, TDisplayFormat::dfNormal);
}

TEST_F(BandGridTest, TheAddMenuOffersHiddenColumnsByKind) {
  grid->SetUseConnectPtypeAndCsType(false);
  grid->AddField(flNMemo, "Spmc", "Spmc", 60, true, "商品名称");
  grid->AddField(flNMemo, "Ggxh", "Ggxh", 60, true, "规格型号");
  grid->AddField(flPTypeid, "", "", 0, true);
  grid->InitGridData();
  // Item(1) is Ggxh because it was declared second. The model entry and the grid column are marked
  // separately, and both must say hidden for the two to agree.
  grid->ColumnConfig()->Item(1)->ACol = -1;  // Ggxh hidden by the user
  Column("Ggxh")->SetVisible(false);
  grid->CreateAddMenu();
  TGPopupMenu* menu = grid->NewPopupMenu();
  TMenuItem* add = menu->MenuItem(grid->FTag_Add);
  std::vector<String> groups;
  for (Integer i = 0; i < add->Count(); ++i) groups.push_back(add->Items(i)->Caption());
  // The order matters below, where the product group is fetched as Items(1).
  EXPECT_EQ(groups, (std::vector<String>{"其它", "商品"}));
  ASSERT_FALSE(grid->AddFieldsArray().empty());
  // Each array entry ties a menu tag to its field: the entry's caption is the field name "Ggxh",
  // while the menu item with that tag shows the title "规格型号".
  EXPECT_EQ(grid->AddFieldsArray()[0].AGridFieldType.Caption, "Ggxh");
  EXPECT_EQ(menu->MenuItem(grid->AddFieldsArray()[0].ATag)->Caption(), "规格型号");
  // Product fields without a column: the area and anything the catalogue
  // shows; the barcode is invisible in the catalogue.
  std::vector<String> products;
  for (Integer i = 0; i < add->Items(1)->Count(); ++i) products.push_back(add->Items(1)->Items(i)->Caption());
  EXPECT_NE(std::find(products.begin(), products.end(), "产地"), products.end());
  EXPECT_EQ(std::find(products.begin(), products.end(), "条码"), products.end());
  EXPECT_EQ(std::find(products.begin(), products.end(), "商品全名"), products.end());
  // Rebuilding gives the tags back first.
  const Integer first = grid->AddFieldsArray()[0].ATag;
  grid->CreateAddMenu();
  // Had the first build kept its tags, the second would have been given other ones.
  EXPECT_EQ(grid->AddFieldsArray()[0].ATag, first);
}
