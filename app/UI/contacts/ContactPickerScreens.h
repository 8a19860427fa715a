// The people pickers that can be opened on their own (`orbalt --open NAME`), each presented in
// a navigation controller as its openers do, over the signed-in user's data or the stand-in
// corp of ContactsFixture.
#pragma once

class ScreenRegistry;

void registerContactPickerScreens(ScreenRegistry& registry);
