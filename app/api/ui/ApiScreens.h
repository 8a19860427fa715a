// The screens of the REST client that `orbalt --open` can show.
#pragma once

class ScreenRegistry;

// "server-sets": the server-set picker, pushed on a navigation controller as it is in the app.
void registerApiScreens(ScreenRegistry& registry);
