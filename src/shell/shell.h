// The viewer's menu choices: the viewing modes and the settings prompts.
// Each is called while the text mode is set and returns with the text mode
// freshly set and the screen empty.
#pragma once

void RotateOnX();
void RotateOnY();
void RotateOnZ();
void RotateOnAll();

void SelectDistance();
void SetupLightSourceManually();
