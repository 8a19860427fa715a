// What the shell wires between the REST client and the rest of the app at launch: the server
// set (named on the command line, else taken from platformUrl.plist, else the built-in
// production set), the toast that tells the user the sign-in expired, and how URLs leave the app.
#pragma once

#include <string>

// Makes `set` ("test" or "production") current for this run without remembering it, or, when
// empty, the set saved in platformUrl.plist; stores its root as the user default "domainUrl".
void choosePlatformServerSet(const std::string& set = {});
// Makes the request layer show "账号认证过期" as a toast over the key window.
void installTokenExpiryToast();
// Routes the application's URL opening through the device's checked opener: only well-formed
// http, https, tel, sms and mailto URLs leave the app.
void installUrlOpener();
// Who is signed in, for the stores and helpers below the account code: the current user and
// corp, the avatar address and cache of the avatar helpers, and the skin accent of the shared
// views.
void installAccountServices();
// Points the IM library at the configuration service and CA file named by
// ORBALT_IM_CONFIG_URL and ORBALT_IM_CA_FILE (the stand-in on loopback); nothing when unset.
void installImServices();
// The mail engine's clients (the mail layer's sessions) and its test hosts: IMAP and SMTP
// sessions go to ORBALT_MAIL_IMAP_HOST / ORBALT_MAIL_SMTP_HOST ("127.0.0.1:<port>", with
// "/starttls" for a server that upgrades) and also trust the CAs of ORBALT_MAIL_CA_FILE.
// Environment only, so a test CA is never trusted after the run.
void installMailServices();
// The phone's photo library and camera of this run. Pictures come from the folder
// ORBALT_PICTURES names, else the user's pictures folder (`xdg-user-dir PICTURES`, else
// ~/Pictures); its sub-folders are the albums. Access is granted when the app asks, unless
// ORBALT_PHOTO_ACCESS is "denied". The camera exists only when ORBALT_CAMERA_FOLDER names a
// folder, whose pictures it hands out one by one.
void installDeviceStandIns();
// The corp membership screens: the account screens' corp chooser, and the side drawer's corp
// account and corp switch rows.
void installCorpMembership();
// The people picker the shared screens open (JTContactSelector): the contacts screens' selector;
// and what the older contacts screens reach of other features (group chats, invitation, drawer).
void installContactPicker();
// The task list's side drawer: its drawer button opens and closes the shell's drawer, and its
// pages wait for the drawer's pan to fail.
void installTaskScreens();
// The screens the messages tab reaches in other folders that exist so far: join applications,
// the user's group list, a corp contact's page, a task's discussion (the global search's task
// hits), the people picker (over the list, in its own navigation controller, closed once the
// picker answers), and the work circle's timeline with its unread numbers.
void installConversationNeighbours();
// The work circle: its composer inside the app's navigation controller, the messages tab whose
// re-selection refreshes the timeline, its toasts over the key window; waiting composer
// pictures of an earlier run are removed.
void installWorkCircle();
// The phone book's refusal ("提示", how to grant access, "确定") as an alert over the app.
void installAddressBookRefusalAlert();
// The sharing pages' hooks, and the More page's share and own-card rows to them.
void installSharingPages();
// Everything above that the app needs whatever screen it opens, in start-up order, with the
// 44-point minimum touch area of buttons and the task discussion's links to its detail screens.
// The server set is chosen apart (choosePlatformServerSet).
void installShellServices();
