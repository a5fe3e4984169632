// Conversions between neighbouring stored forms of the answer key. An upgrade
// takes the options part, the histogram part when both forms have one, and
// every field both forms hold, then sets what the newer form adds. A
// downgrade copies the shared fields only: the target keeps its own parts
// and the fields the source lacks.
#include "answer.h"
#include "numbers.h"

void Upgrade(const _AnswerV0& from, _AnswerV1& to) { ak::UpgradeShared(from, to); }

void Upgrade(const _AnswerV1& from, _AnswerV2& to) {
    ak::UpgradeShared(from, to);
    to.Coupled = true;
}

// The source has no histogram; the target's stays as it is.
void Upgrade(const _AnswerV2& from, _AnswerV3& to) { ak::UpgradeShared(from, to); }

// The gains stay as the target has them (empty in a fresh form 4).
void Upgrade(const _AnswerV3& from, _AnswerV4& to) {
    ak::UpgradeShared(from, to);
    to.IgnoreConfidence = true;
}

void Upgrade(const _AnswerV4& from, _AnswerV5& to) { ak::UpgradeShared(from, to); }

void Upgrade(const _AnswerV5& from, _AnswerV6& to) {
    ak::UpgradeShared(from, to);
    to.NumericTolerance = 0.02;
}

// The single tolerance becomes the tolerance of every response the key
// flags, correct or not; the default tolerance starts afresh.
void Upgrade(const _AnswerV6& from, _AnswerV7& to) {
    ak::UpgradeShared(from, to);
    to.DefaultTolerance = 0.02;
    const float tolerance = ak::NarrowToFloat(from.NumericTolerance);
    for (const auto& entry : to.CorrectFlags) to.NumericTolerances[entry.first] = tolerance;
}

// DefaultTolerance is dropped; the stored gains replace the defaults.
void Upgrade(const _AnswerV7& from, _Answer& to) { ak::UpgradeShared(from, to); }

void Downgrade(const _Answer& from, _AnswerV7& to) { ak::CopySharedFields(from, to); }
void Downgrade(const _AnswerV7& from, _AnswerV6& to) { ak::CopySharedFields(from, to); }
void Downgrade(const _AnswerV6& from, _AnswerV5& to) { ak::CopySharedFields(from, to); }
void Downgrade(const _AnswerV5& from, _AnswerV4& to) { ak::CopySharedFields(from, to); }
void Downgrade(const _AnswerV4& from, _AnswerV3& to) { ak::CopySharedFields(from, to); }
void Downgrade(const _AnswerV3& from, _AnswerV2& to) { ak::CopySharedFields(from, to); }
void Downgrade(const _AnswerV2& from, _AnswerV1& to) { ak::CopySharedFields(from, to); }
void Downgrade(const _AnswerV1& from, _AnswerV0& to) { ak::CopySharedFields(from, to); }
