#include "input_rules.h"

#include <cmath>

namespace winsys {

// A press continues the turning press's chain when it comes from the same
// button of the same kind of pointer, within the interval of the chain's
// last press (so a triple click is one chain, as the platforms count it) and
// near the first one.
bool TurnInputRules::ContinuesChain(const PointerEvent& press) const
{
    if (!chain_) return false;
    const PointerEvent& first = chain_->First;
    if (press.Kind != first.Kind || press.Button != first.Button) return false;
    // Modulo 2^32: an earlier time stamp is a huge difference, no tail.
    const std::uint32_t elapsed = press.TimeMs - chain_->LastMs;
    if (elapsed > limits_.IntervalMs) return false;
    const double distance =
        press.Kind == PointerKind::Touch ? limits_.TouchDistance : limits_.Distance;
    return std::abs(press.X - first.X) <= distance && std::abs(press.Y - first.Y) <= distance;
}

InputVerdict TurnInputRules::OnPress(const PointerEvent& press)
{
    if (ContinuesChain(press)) {
        chain_->LastMs = press.TimeMs;
        swallowed_ = Held{press.Button, press.Kind};
        return InputVerdict::Drop;
    }
    chain_.reset();
    lastPress_ = press;
    lastInputReleasedIt_ = false;
    return InputVerdict::Deliver;
}

InputVerdict TurnInputRules::OnRelease(const PointerEvent& release)
{
    if (swallowed_ && swallowed_->Button == release.Button && swallowed_->Kind == release.Kind) {
        swallowed_.reset();
        return InputVerdict::Drop;
    }
    lastInputReleasedIt_ =
        lastPress_ && lastPress_->Button == release.Button && lastPress_->Kind == release.Kind;
    return InputVerdict::Deliver;
}

void TurnInputRules::OnKey() { lastInputReleasedIt_ = false; }

void TurnInputRules::OnTurn()
{
    if (lastInputReleasedIt_ && lastPress_) {
        chain_ = Chain{*lastPress_, lastPress_->TimeMs};
    } else {
        chain_.reset();
    }
    lastPress_.reset();
    lastInputReleasedIt_ = false;
}

}  // namespace winsys
