// The older forms of the answer key: defaults, copies, accessors, and the
// conversions between neighbouring forms.
#include <gtest/gtest.h>

#include <limits>

#include "answer.h"
#include "answer_samples.h"

namespace {

TEST(AnswerVersions, DefaultsOfTheOlderForms) {
    // Defaults of form 7, checked field by field against the current form's.
    _AnswerV7 seven;
    EXPECT_TRUE(seven.Coupled);
    EXPECT_FALSE(seven.Graded);
    EXPECT_EQ(seven.CorrectPoints, 3.0f);
    EXPECT_EQ(seven.IncorrectPoints, 1.0f);
    EXPECT_EQ(seven.DefaultTolerance, 0.02);
    EXPECT_EQ(seven.OutputStyle, OS_CORRECTNOPOINTS);
    EXPECT_TRUE(seven.IgnoreConfidence);
    EXPECT_TRUE(seven.CorrectGains.empty() && seven.IncorrectGains.empty());  // unlike the current form
    EXPECT_EQ(_AnswerV6().NumericTolerance, 0.02);
    EXPECT_TRUE(_AnswerV3().Data.empty());
    // A default form-0 key carries the default options part.
    EXPECT_TRUE(static_cast<const _OptQuestion&>(_AnswerV0()) == _OptQuestion());
}

TEST(AnswerVersions, DefaultFormZeroUpgradedToTheCurrentForm) {
    _AnswerV0 v0;
    _AnswerV1 v1;
    // Walks a default key up the whole chain, one neighbouring form at a time.
    Upgrade(v0, v1);
    _AnswerV2 v2;
    Upgrade(v1, v2);
    _AnswerV3 v3;
    Upgrade(v2, v3);
    _AnswerV4 v4;
    Upgrade(v3, v4);
    _AnswerV5 v5;
    Upgrade(v4, v5);
    _AnswerV6 v6;
    Upgrade(v5, v6);
    _AnswerV7 v7;
    Upgrade(v6, v7);
    _Answer current;
    Upgrade(v7, current);

    // The gains come over empty from the default form 7, so only the gain defaults of a fresh
    // current key differ.
    _Answer expected;
    expected.CorrectGains.clear();
    expected.IncorrectGains.clear();
    EXPECT_TRUE(current == expected);
}

TEST(AnswerVersions, UpgradesSetWhatTheNewerFormAdds) {
    _AnswerV1 v1;
    v1.Graded = true;
    _AnswerV2 v2;
    v2.Coupled = false;
    // Coupled becomes true whatever the target held, while Graded is copied.
    Upgrade(v1, v2);
    EXPECT_TRUE(v2.Graded);
    EXPECT_TRUE(v2.Coupled);

    _AnswerV6 v6;
    v6.NumericTolerance = 0.05;
    v6.CorrectFlags = {{"1", true}, {"2", false}};
    _AnswerV7 v7;
    v7.DefaultTolerance = 9.0;
    // Every CorrectFlags key, true or false, takes the single tolerance, and the target's
    // DefaultTolerance is reset to 0.02.
    Upgrade(v6, v7);
    EXPECT_EQ(v7.NumericTolerances, (ak::ToleranceMap{{"1", 0.05f}, {"2", 0.05f}}));
    EXPECT_EQ(v7.DefaultTolerance, 0.02);

    // A tolerance beyond the float range narrows to infinity.
    v6.NumericTolerance = 1e300;
    _AnswerV7 huge;
    Upgrade(v6, huge);
    EXPECT_EQ(huge.NumericTolerances.at("1"), std::numeric_limits<float>::infinity());

    // The stored gains replace the current form's defaults.
    _AnswerV7 gains = samples::Filled<_AnswerV7>();
    _Answer current;
    // The stored gains, options label and histogram data all reach the current key.
    Upgrade(gains, current);
    EXPECT_EQ(current.CorrectGains, gains.CorrectGains);
    EXPECT_EQ(current.Label, "q1");
    EXPECT_EQ(current.Data.size(), 1u);
}

TEST(AnswerVersions, DowngradesKeepTheTargetsOwnParts) {
    _AnswerV5 v5;
    v5.OutputStyle = OS_DEBUG;
    _AnswerV4 v4;
    // Form 4 knows no OS_DEBUG, yet the downgrade copies the value unchanged.
    Downgrade(v5, v4);
    EXPECT_EQ(v4.OutputStyle, OS_DEBUG);

    // The histogram goes on the way down and does not come back.
    const _AnswerV3 v3 = samples::Filled<_AnswerV3>();
    _AnswerV2 v2;
    // The target keeps its own default options while the answer fields are copied.
    Downgrade(v3, v2);
    EXPECT_TRUE(static_cast<const _OptQuestion&>(v2) == _OptQuestion());  // the target's own options
    EXPECT_EQ(v2.Points, v3.Points);
    _AnswerV3 up;
    // Upgrading again cannot bring back the histogram dropped on the way down.
    Upgrade(v2, up);
    EXPECT_TRUE(up.Data.empty());

    // Fields the source lacks keep the target's values.
    const _Answer current = samples::Filled<_Answer>();
    _AnswerV7 v7;
    // DefaultTolerance, absent in the current form, keeps form 7's default.
    Downgrade(current, v7);
    EXPECT_EQ(v7.DefaultTolerance, 0.02);
    EXPECT_EQ(v7.NumericTolerances, current.NumericTolerances);
    EXPECT_EQ(v7.ScreenShot, current.ScreenShot);
    _AnswerV6 v6;
    // Form 7 has no single tolerance, so form 6's default 0.02 stays.
    Downgrade(v7, v6);
    EXPECT_EQ(v6.NumericTolerance, 0.02);
    EXPECT_EQ(v6.CorrectFlags, current.CorrectFlags);

    _AnswerV1 v1 = samples::Filled<_AnswerV1>();
    _AnswerV0 v0;
    Downgrade(v1, v0);
    EXPECT_EQ(v0.Points, v1.Points);
    EXPECT_EQ(v0.ClassKey, v1.ClassKey);
}

TEST(AnswerVersions, CopyComparisonAndAssignThroughABase) {
    const _AnswerV5 source = samples::Filled<_AnswerV5>();
    _AnswerV5 copy(source);
    EXPECT_TRUE(copy == source);
    _AnswerV5& self = copy;
    // Self-assignment through a reference must leave the copy equal to the source.
    copy = self;
    EXPECT_TRUE(copy == source);
    copy.ScreenShot[1] = 'x';
    EXPECT_TRUE(copy != source);
    _AnswerV6 nan;
    nan.NumericTolerance = std::numeric_limits<double>::quiet_NaN();
    // A NaN tolerance makes even an exact copy compare unequal.
    EXPECT_FALSE(nan == _AnswerV6(nan));

    // Assign through the options base copies the options part only.
    _AnswerV3 target = samples::Filled<_AnswerV3>();
    _OptQuestion other;
    other.Label = "other";
    _OptQuestion& options = target;
    // Only the options part changes; Points and Data keep the target's filled values.
    options.Assign(other);
    EXPECT_EQ(target.Label, "other");
    EXPECT_EQ(target.Points, samples::Filled<_AnswerV3>().Points);
    EXPECT_EQ(target.Data.size(), 1u);
}

TEST(AnswerVersions, OutputStylesKnownByEachForm) {
    _AnswerV4 four;
    four.OutputStyle = OS_DEBUG;
    // Index -1 marks a style this form does not list.
    EXPECT_EQ(four.GetOutputStyleIndex(), -1);
    EXPECT_FALSE(four.SetOutputStyleChecked(OS_DEBUG));
    EXPECT_FALSE(four.SetOutputStyleFromDisplayText("DEBUG"));
    EXPECT_TRUE(four.SetOutputStyleFromDisplayText("Full"));
    EXPECT_EQ(four.OutputStyle, OS_FULL);
    // Forms before 5 map the OS_DEBUG key to OS_FULL, both reading and writing.
    EXPECT_EQ(_AnswerV0::OutputStyleFromKey("OS_DEBUG"), OS_FULL);
    EXPECT_EQ(_AnswerV4::OutputStyleToKey(OS_DEBUG), "OS_FULL");

    _Answer current;
    current.OutputStyle = OS_DEBUG;
    EXPECT_EQ(current.GetOutputStyleIndex(), 3);
    EXPECT_TRUE(current.SetOutputStyleChecked(OS_DEBUG));
    EXPECT_TRUE(current.SetOutputStyleFromDisplayText("DEBUG"));
    EXPECT_EQ(_AnswerV5::OutputStyleFromKey("OS_DEBUG"), OS_DEBUG);
    EXPECT_EQ(_AnswerV5::OutputStyleToKey(OS_DEBUG), "OS_DEBUG");

    // The tolerance fields of forms 6 and 7 have their accessors.
    _AnswerV6 six;
    EXPECT_TRUE(six.SetNumericTolerance(0.5));
    EXPECT_EQ(six.GetNumericTolerance(), 0.5);
    _AnswerV7 seven;
    EXPECT_TRUE(seven.SetDefaultTolerance(0.25));
    EXPECT_EQ(seven.GetDefaultTolerance(), 0.25);
    // The qualified name reaches the options base's field, which form 7's own DefaultTolerance
    // hides.
    EXPECT_EQ(seven._OptQuestion::DefaultTolerance, 0.02);  // the options' own stays apart
}

}  // namespace
