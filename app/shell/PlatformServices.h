// What the shell wires between the REST client and the rest of the app at launch: the server
// set taken from platformUrl.plist (or the built-in production set), and the toast that tells
// the user the sign-in expired.
#pragma once

// Picks the current server set and stores its root as the user default "domainUrl".
void choosePlatformServerSet();
// Makes the request layer show "账号认证过期" as a toast over the key window.
void installTokenExpiryToast();
