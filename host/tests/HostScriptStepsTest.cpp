// The host steps of kelohost run's scripts: what parses and what is
// refused before anything runs.
#include <gtest/gtest.h>

#include "host/HostScript.h"
#include "platform/rtl/Encoding.h"

// Checks how ParseHostScript reads the steps that a host handler carries out, and that a malformed
// line throws. A second test runs one such step without a handler and expects the runner to record
// a failure.
TEST(HostScriptSteps, ParseTheHostStepsAndRefuseMalformedOnes) {
  const std::vector<THostStep> steps = ParseHostScript(
      "sale LS-2017-06-28-0001\nsale new\nplug ssBalance\ncentre fail 48 after 1 -5 busy\n"
      "host fail VQ_RetailSSPayInfoIns before 2\naccount no\ncall SSDownPayinfoCondition\n");
  ASSERT_EQ(steps.size(), 7u);
  EXPECT_EQ(steps[0].Kind, THostStepKind::hsSale);
  EXPECT_EQ(steps[0].Name, "LS-2017-06-28-0001");
  EXPECT_EQ(steps[1].Name, "new");
  EXPECT_EQ(steps[2].Kind, THostStepKind::hsPlug);
  EXPECT_EQ(steps[2].Name, "ssBalance");
  EXPECT_EQ(steps[3].Kind, THostStepKind::hsCentre);
  // The tail of a centre line is kept whole as text, while host fail is split into Name, Field and
  // Row.
  EXPECT_EQ(steps[3].Text, "fail 48 after 1 -5 busy");
  EXPECT_EQ(steps[4].Kind, THostStepKind::hsHostFail);
  EXPECT_EQ(steps[4].Name, "VQ_RetailSSPayInfoIns");
  EXPECT_EQ(steps[4].Field, "before");
  // Row carries the count of failures here, not a grid row.
  EXPECT_EQ(steps[4].Row, 2);
  EXPECT_EQ(steps[5].Kind, THostStepKind::hsAccount);
  EXPECT_EQ(steps[5].Answer, 0);
  EXPECT_EQ(steps[6].Kind, THostStepKind::hsCall);
  for (const THostStep& s : steps) EXPECT_TRUE(IsHostStepKind(s.Kind)) << s.Source;

  // Covers missing and surplus arguments, unknown words, an unknown method and a negative count.
  for (const char* bad : {"sale", "sale a b", "plug", "plug NoSuchMethod", "centre", "host fail X", "host fail X now 1",
                          "host fail X before -1", "host break X before 1", "account maybe", "call"}) {
    EXPECT_THROW(ParseHostScript(std::string(bad) + "\n"), EHostScriptError) << bad;
  }
}

// Without a handler a host step fails the run with its line.
TEST(HostScriptSteps, AHostStepWithoutAHandlerFails) {
  THostScriptRunner runner(ParseHostScript("plug ssInit\n"));
  runner.Run([] {});
  EXPECT_TRUE(runner.Failed());
  // rfind from position 0 compares the beginning only, leaving the reason after the colon open.
  EXPECT_EQ(runner.Failure().rfind("line 1: plug ssInit:", 0), 0u) << runner.Failure();
}
