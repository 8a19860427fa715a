// The corp match through the phone's address book, held by the registration password step,
// the code screen and the login screen: the book's mobile numbers go to the server with the
// user's own, and the user is led to join one of the matched corps or to create his own.
// Main thread only.
#pragma once

#include <string>

namespace ui {
class ViewController;
}

class JTAddressBookMatch {
public:
    JTAddressBookMatch() = delete;

    // Shows the loading box "正在上传通讯录" on `holder`'s view (first closing any box already
    // up when `replaceLoadingBox`), asks the server, then pushes, animated, on the holder's
    // navigation controller: the join screen for one or more matches, else (an empty answer,
    // a refused book or a failed request, without any message) the create screen. The holder
    // is held weakly: a holder gone by the answer gets nothing pushed.
    static void getAddressBookMatch(
        ui::ViewController& holder, const std::string& myPhone, bool replaceLoadingBox = false);
};
