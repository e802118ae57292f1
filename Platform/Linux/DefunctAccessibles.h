// GTK 3's labels, entries and buttons answer assistive technologies no state set at all once their
// widget is destroyed, where every other widget answers "defunct". The AT-SPI bridge keeps an
// accessible it has just announced alive for some seconds and reports the states of every element it
// holds, so a tree drawn anew soon after it was shown (the shortcut recorder's field) makes the bridge
// read those empty answers, a critical warning each.
#pragma once

namespace pelloro {

// From now on every accessible whose widget is gone answers a state set holding only "defunct".
// Idempotent.
void answerDefunctForDestroyedWidgets();

} // namespace pelloro
