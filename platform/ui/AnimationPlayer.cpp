/*
 * Drives one clip from the clock. Play takes the start time and start values, and OnUpdate samples
 * the clip at the time passed since then, ending it after its length unless it loops. Disabling
 * ends the run rather than pausing it: playOnEnable or another Play starts again from the
 * beginning.
 */
#include "platform/ui/AnimationPlayer.h"

#include "platform/core/Application.h"

#include "platform/core/Time.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/GuardedCall.h"

namespace Platform {

void AnimationPlayer::Play()
{
    _playing = true;
    _time = 0;
    _startedAt = Time::NowNanoseconds();
    if (!GetViewObject())
        return;
    // Begin has to read the live values first, since Sample overwrites them.
    clip.Begin(Owner(), _starts);
    clip.Sample(Owner(), 0, _starts);
}

void AnimationPlayer::Stop() { _playing = false; }

void AnimationPlayer::OnEnabled()
{
    if (playOnEnable)
        Play();
}

void AnimationPlayer::OnDisabled() { _playing = false; }

void AnimationPlayer::OnUpdate()
{
    if (!_playing)
        return;
    // The clip moves with time alone; a loop that sleeps while nothing changes must
    // not sleep through it.
    Application::RequestFrame();
    _time = static_cast<float>(static_cast<double>(Time::NowNanoseconds() - _startedAt) * 1e-9);
    clip.Sample(Owner(), _time, _starts);
    if (clip.loop || Time::NowNanoseconds() - _startedAt < Time::SecondsToNanoseconds(clip.length))
        return;
    // Cleared before the listeners run, so that one of them may call Play to start over.
    _playing = false;
    GuardedCall([this] { onEnd.Invoke(); }, "An animation player's end listener");
}

void AnimationPlayer::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Custom("clip", clip, AnimationClip::Parse);
    settings.Field("playOnEnable", playOnEnable);
    settings.Calls("onEnd", onEnd.persistentCalls);
    settings.Method("Play", [this] { Play(); });
    settings.Method("Stop", [this] { Stop(); });
}

}
