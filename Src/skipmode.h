// Skip and auto mode: switched only through these four, which the message window's buttons
// follow (their looks are set here once the message window exists).
#pragma once

void SkipModeOn();
void SkipModeOff();
void AutoModeOn();
void AutoModeOff();
