// Synchronous IMAP over libetpan and our stream. Every command runs under the stream's
// inactivity time-out; a failure of the link drops the libetpan session so the next call
// connects again. Writes are never repeated here (the session decides what may be retried).
#include "platform/mail/internal/ImapConnection.h"

#include "platform/mail/internal/ImapConvert.h"

#include <libetpan/libetpan.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace mail::internal {

namespace {

template <class T, void (*Free)(T*)> struct Freer {
    void operator()(T* p) const
    {
        if (p)
            Free(p);
    }
};
using SetPtr = std::unique_ptr<mailimap_set, Freer<mailimap_set, mailimap_set_free>>;
using FetchTypePtr
    = std::unique_ptr<mailimap_fetch_type, Freer<mailimap_fetch_type, mailimap_fetch_type_free>>;
using ListPtr = std::unique_ptr<clist, Freer<clist, mailimap_fetch_list_free>>;

// A fetch's list is ours only when the fetch succeeded: on a refusal libetpan frees the list it
// made and leaves the pointer set.
ListPtr fetchedList(int r, clist* raw)
{
    return ListPtr(r == MAILIMAP_NO_ERROR ? raw : nullptr);
}

// One command under the time-out.
class CommandScope {
public:
    explicit CommandScope(std::shared_ptr<MailStream> stream)
        : stream_(std::move(stream))
    {
        if (stream_)
            stream_->beginCommand();
    }
    ~CommandScope()
    {
        if (stream_)
            stream_->endCommand();
    }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    std::shared_ptr<MailStream> stream_;  // outlives a drop() inside the command
};

mailimap_section* sectionFromText(const std::string& section)
{
    if (section.empty())
        return mailimap_section_new(nullptr);
    clist* ids = clist_new();
    std::size_t pos = 0;
    while (pos <= section.size()) {
        const std::size_t dot = section.find('.', pos);
        const std::string piece
            = section.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        auto* number = static_cast<uint32_t*>(malloc(sizeof(uint32_t)));
        *number = static_cast<uint32_t>(std::strtoul(piece.c_str(), nullptr, 10));
        clist_append(ids, number);
        if (dot == std::string::npos)
            break;
        pos = dot + 1;
    }
    return mailimap_section_new_part(mailimap_section_part_new(ids));
}

// The content of the first BODY[...] item of a FETCH answer. NIL is no content when
// `nilIsAbsent` (Dovecot answers NIL for a message another client expunged since the SELECT),
// else an empty one (a partial fetch past the end).
std::optional<std::string> bodySectionOf(clist* result, bool nilIsAbsent)
{
    for (clistiter* it = clist_begin(result); it; it = clist_next(it)) {
        auto* att = static_cast<mailimap_msg_att*>(clist_content(it));
        for (clistiter* i = clist_begin(att->att_list); i; i = clist_next(i)) {
            auto* item = static_cast<mailimap_msg_att_item*>(clist_content(i));
            if (item->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC || !item->att_data.att_static)
                continue;
            const mailimap_msg_att_static* s = item->att_data.att_static;
            if (s->att_type == MAILIMAP_MSG_ATT_BODY_SECTION && s->att_data.att_body_section) {
                const mailimap_msg_att_body_section* b = s->att_data.att_body_section;
                if (!b->sec_body_part && nilIsAbsent)
                    return std::nullopt;
                return b->sec_body_part ? std::string(b->sec_body_part, b->sec_length)
                                        : std::string();
            }
        }
    }
    return std::nullopt;
}

// Whether a FETCH answer names the message `uid` (a UID FETCH answer always carries the UID).
bool answersUid(clist* result, std::uint32_t uid)
{
    for (clistiter* it = clist_begin(result); it; it = clist_next(it)) {
        auto* att = static_cast<mailimap_msg_att*>(clist_content(it));
        for (clistiter* i = clist_begin(att->att_list); i; i = clist_next(i)) {
            auto* item = static_cast<mailimap_msg_att_item*>(clist_content(i));
            if (item->att_type == MAILIMAP_MSG_ATT_ITEM_STATIC && item->att_data.att_static
                && item->att_data.att_static->att_type == MAILIMAP_MSG_ATT_UID
                && item->att_data.att_static->att_data.att_uid == uid)
                return true;
        }
    }
    return false;
}

// The tagged status of a command already sent, its untagged answers read into the session.
int readTaggedStatus(mailimap* imap, int refused)
{
    if (mailstream_flush(imap->imap_stream) == -1 || !mailimap_read_line(imap))
        return MAILIMAP_ERROR_STREAM;
    mailimap_response* response = nullptr;
    int r = mailimap_parse_response(imap, &response);
    if (r != MAILIMAP_NO_ERROR)
        return r;
    const mailimap_response_done* done = response->rsp_resp_done;
    const bool ok = done && done->rsp_type == MAILIMAP_RESP_DONE_TYPE_TAGGED
        && done->rsp_data.rsp_tagged && done->rsp_data.rsp_tagged->rsp_cond_state
        && done->rsp_data.rsp_tagged->rsp_cond_state->rsp_type == MAILIMAP_RESP_COND_STATE_OK;
    mailimap_response_free(response);
    return ok ? MAILIMAP_NO_ERROR : refused;
}

// CAPABILITY. libetpan 1.9.4's own command copies the list it holds after a tagged OK without
// checking there is one, and an untagged "* CAPABILITY" naming nothing leaves it a capability
// record without a list: either way it dereferenced null. So the command is written here,
// exactly "tag CAPABILITY CRLF" (libetpan's plain command adds a blank after it, which a strict
// server refuses as an argument), its answer read into the session by libetpan, and whatever
// the server said, an empty list stands where none came, for the capability checks that
// follow.
int capability(mailimap* imap)
{
    static constexpr char kCommand[] = "CAPABILITY\r\n";
    int r = mailimap_send_current_tag(imap);
    if (r == MAILIMAP_NO_ERROR
        && mailstream_write(imap->imap_stream, kCommand, sizeof kCommand - 1)
            != static_cast<ssize_t>(sizeof kCommand - 1))
        r = MAILIMAP_ERROR_STREAM;
    if (r == MAILIMAP_NO_ERROR)
        r = readTaggedStatus(imap, MAILIMAP_ERROR_CAPABILITY);
    if (mailimap_connection_info* info = imap->imap_connection_info) {
        if (!info->imap_capability) {
            info->imap_capability = mailimap_capability_data_new(nullptr);
            if (!info->imap_capability)
                return MAILIMAP_ERROR_MEMORY;
        }
        if (!info->imap_capability->cap_list) {
            info->imap_capability->cap_list = clist_new();
            if (!info->imap_capability->cap_list)
                return MAILIMAP_ERROR_MEMORY;
        }
    }
    return r;
}

}  // namespace

ImapConnection::ImapConnection(SessionSettings settings, Logger logger, int adoptedSocket)
    : settings_(std::move(settings))
    , logger_(std::move(logger))
    , adoptedSocket_(adoptedSocket)
    , adopting_(adoptedSocket >= 0)
{
}

ImapConnection::~ImapConnection()
{
    drop();
}

void ImapConnection::cancel()
{
    std::lock_guard lock(streamMutex_);
    cancelled_ = true;
    if (stream_)
        stream_->cancel();
}

void ImapConnection::interrupt()
{
    std::lock_guard lock(streamMutex_);
    interrupted_ = true;
    if (stream_)
        stream_->cancel();
}

void ImapConnection::resume()
{
    std::lock_guard lock(streamMutex_);
    interrupted_ = false;
}

void ImapConnection::interruptIdle()
{
    std::lock_guard lock(streamMutex_);
    if (stream_)
        stream_->interruptWait();
}

std::uint64_t ImapConnection::bytesRead() const
{
    std::lock_guard lock(streamMutex_);
    return bytesBefore_ + (stream_ ? stream_->bytesRead() : 0);
}

void ImapConnection::drop()
{
    if (imap_) {
        mailimap_free(imap_);  // closes and frees the libetpan stream, which releases ours
        imap_ = nullptr;
    }
    std::lock_guard lock(streamMutex_);
    if (stream_) {
        bytesBefore_ += stream_->bytesRead();
        stream_->cancel();
        stream_.reset();
    }
    selected_.clear();
}

bool ImapConnection::hasCapability(const char* name) const
{
    return imap_ && mailimap_has_extension(imap_, const_cast<char*>(name));
}

foundation::Error ImapConnection::errorFor(int code, ErrorCode refused, const char* what)
{
    const StreamFailure failure = stream_ ? stream_->failure() : StreamFailure::None;
    lastFailureWasLink_ = false;
    lastSelectWasRefused_ = false;
    std::string detail = std::string(what) + " failed";
    ErrorCode result = refused;
    if (failure != StreamFailure::None) {
        detail += ": " + stream_->failureText();
        switch (failure) {
        case StreamFailure::Certificate:
            result = ErrorCode::Certificate;
            break;
        case StreamFailure::Malformed:
            result = ErrorCode::Parse;
            break;
        case StreamFailure::Closed:
            lastFailureWasLink_ = true;
            result = ErrorCode::Connection;
            break;
        default:
            result = ErrorCode::Connection;
            break;
        }
    } else if (code == MAILIMAP_ERROR_STREAM || code == MAILIMAP_ERROR_CONNECTION_REFUSED) {
        result = ErrorCode::Connection;
        lastFailureWasLink_ = true;
    } else if (code == MAILIMAP_ERROR_PARSE) {
        result = ErrorCode::Parse;
    } else if (code == MAILIMAP_ERROR_LOGIN) {
        result = ErrorCode::Authentication;
    } else if (code == MAILIMAP_ERROR_MEMORY) {
        result = ErrorCode::Connection;
    }
    if (imap_ && imap_->imap_response && failure == StreamFailure::None)
        detail += std::string(": ") + imap_->imap_response;
    // After anything but a plain refusal the session state is unknown: start over next time.
    if (result != refused || code == MAILIMAP_ERROR_BAD_STATE)
        drop();
    return makeError(result, std::move(detail));
}

foundation::Result<void> ImapConnection::connect()
{
    // A link that failed between commands (cut short, timed out, closed by the peer) is
    // replaced before the next command; nothing of that command was sent on it.
    if (imap_ && (!stream_ || stream_->failure() != StreamFailure::None))
        drop();
    if (imap_)
        return {};
    {
        std::lock_guard lock(streamMutex_);
        if (cancelled_ || interrupted_ || (adopting_ && adoptedSocket_ < 0))
            return makeError(ErrorCode::Connection, "cancelled");
        MailStream::Options options;
        options.host = settings_.host;
        options.port = settings_.port;
        options.caFile = settings_.caFile;
        options.protocol = Protocol::Imap;
        options.timeoutSeconds = settings_.timeoutSeconds;
        options.logger = logger_;
        options.adoptedSocket = std::exchange(adoptedSocket_, -1);
        stream_ = MailStream::create(std::move(options));
    }
    std::shared_ptr<MailStream> stream = stream_;
    CommandScope scope(stream_);
    if (!stream->connect(settings_.kind == ConnectionKind::Tls))
        return errorFor(MAILIMAP_ERROR_STREAM, ErrorCode::Connection, "connect");
    mailstream* libetpanStream = stream->makeLibetpanStream();
    imap_ = mailimap_new(0, nullptr);
    if (!libetpanStream || !imap_) {
        if (libetpanStream)
            mailstream_close(libetpanStream);
        return errorFor(MAILIMAP_ERROR_MEMORY, ErrorCode::Connection, "connect");
    }
    int r = mailimap_connect(imap_, libetpanStream);
    if (r != MAILIMAP_NO_ERROR_AUTHENTICATED && r != MAILIMAP_NO_ERROR_NON_AUTHENTICATED)
        return errorFor(r, ErrorCode::Connection, "greeting");

    if (settings_.kind == ConnectionKind::StartTls) {
        r = capability(imap_);
        if (r != MAILIMAP_NO_ERROR)
            return errorFor(r, ErrorCode::Connection, "CAPABILITY");
        if (!hasCapability("STARTTLS")) {
            drop();
            return makeError(ErrorCode::TlsNotAvailable, "the server does not offer STARTTLS");
        }
        r = mailimap_starttls(imap_);
        if (r != MAILIMAP_NO_ERROR) {
            // More than the answer arrived: someone on the path spoke after the go-ahead.
            const bool injected
                = imap_->imap_stream->read_buffer_len != 0 || stream->hasBufferedInput();
            auto error = errorFor(
                r, injected ? ErrorCode::Connection : ErrorCode::TlsNotAvailable, "STARTTLS");
            drop();
            return error;
        }
        if (!stream->startTls(imap_->imap_stream->read_buffer_len))
            return errorFor(MAILIMAP_ERROR_STREAM, ErrorCode::Connection, "STARTTLS");
        // What was said before TLS does not count.
        if (imap_->imap_connection_info && imap_->imap_connection_info->imap_capability) {
            mailimap_capability_data_free(imap_->imap_connection_info->imap_capability);
            imap_->imap_connection_info->imap_capability = nullptr;
        }
        r = capability(imap_);
        if (r != MAILIMAP_NO_ERROR)
            return errorFor(r, ErrorCode::Connection, "CAPABILITY");
    }

    if (!settings_.oauth2Token.empty())
        r = mailimap_oauth2_authenticate(
            imap_, settings_.username.c_str(), settings_.oauth2Token.c_str());
    else
        r = mailimap_login(imap_, settings_.username.c_str(), settings_.password.c_str());
    if (r != MAILIMAP_NO_ERROR) {
        const bool refused = stream->failure() == StreamFailure::None && r != MAILIMAP_ERROR_STREAM
            && r != MAILIMAP_ERROR_PARSE;
        auto error
            = errorFor(refused ? MAILIMAP_ERROR_LOGIN : r, ErrorCode::Authentication, "login");
        drop();
        return error;
    }
    r = capability(imap_);
    if (r != MAILIMAP_NO_ERROR)
        return errorFor(r, ErrorCode::Connection, "CAPABILITY");
    return {};
}

foundation::Result<std::vector<ImapFolder>> ImapConnection::folders(
    std::string& namespacePrefix, char& namespaceDelimiter)
{
    if (auto ok = connect(); !ok)
        return ok.error();
    CommandScope scope(stream_);
    if (mailimap_has_namespace(imap_)) {
        mailimap_namespace_data* ns = nullptr;
        const int r = mailimap_namespace(imap_, &ns);
        if (r != MAILIMAP_NO_ERROR)
            return errorFor(r, ErrorCode::Namespace, "NAMESPACE");
        if (ns && ns->ns_personal && ns->ns_personal->ns_data_list) {
            if (clistiter* first = clist_begin(ns->ns_personal->ns_data_list)) {
                auto* info = static_cast<mailimap_namespace_info*>(clist_content(first));
                namespacePrefix = info->ns_prefix ? info->ns_prefix : "";
                namespaceDelimiter = info->ns_delimiter;
            }
        }
        if (ns)
            mailimap_namespace_data_free(ns);
    }
    // Servers that put the special-use attributes (RFC 6154) into LIST say SPECIAL-USE; some
    // older ones give them only in answer to XLIST.
    const bool xlist = !hasCapability("SPECIAL-USE") && mailimap_has_xlist(imap_);
    clist* list = nullptr;
    const int r
        = xlist ? mailimap_xlist(imap_, "", "*", &list) : mailimap_list(imap_, "", "*", &list);
    if (r != MAILIMAP_NO_ERROR)
        return errorFor(r, ErrorCode::Fetch, xlist ? "XLIST" : "LIST");
    std::vector<ImapFolder> folders;
    for (clistiter* it = list ? clist_begin(list) : nullptr; it; it = clist_next(it)) {
        auto* mb = static_cast<mailimap_mailbox_list*>(clist_content(it));
        if (!mb->mb_name)
            continue;
        ImapFolder folder;
        folder.path = mb->mb_name;
        folder.delimiter = mb->mb_delimiter;
        folder.flags = folderFlagsFromList(mb->mb_flag);
        // XLIST may name the inbox in the user's language; "INBOX" is its name everywhere.
        if (xlist && (folder.flags & FolderFlagInbox)) {
            folder.path = "INBOX";
            if (std::any_of(folders.begin(), folders.end(),
                    [](const ImapFolder& f) { return f.path == "INBOX"; }))
                continue;
        }
        folders.push_back(std::move(folder));
    }
    if (list)
        mailimap_list_result_free(list);
    return folders;
}

foundation::Result<void> ImapConnection::ensureSelected(const std::string& folder)
{
    if (auto ok = connect(); !ok)
        return ok.error();
    if (selected_ == folder)
        return {};
    CommandScope scope(stream_);
    const int r = mailimap_select(imap_, folder.c_str());
    if (r != MAILIMAP_NO_ERROR) {
        selected_.clear();
        foundation::Error error = errorFor(r, ErrorCode::FolderNotFound, "SELECT");
        // A folder removed and made again while this login had it open is refused to this
        // login ("Mailbox was deleted under us") for as long as it lasts: after the server's
        // refusal the next command logs in afresh, and a read runs once more on that new login.
        // A link that failed or timed out was dropped already and is not tried again here.
        if (error.is(kErrorDomain, static_cast<int>(ErrorCode::FolderNotFound))) {
            drop();
            lastSelectWasRefused_ = true;
        }
        return error;
    }
    selected_ = folder;
    selectedInfo_ = {};
    if (const mailimap_selection_info* info = imap_->imap_selection_info) {
        selectedInfo_.uidNext = info->sel_uidnext;
        selectedInfo_.uidValidity = info->sel_uidvalidity;
        selectedInfo_.messageCount = static_cast<int>(info->sel_exists);
        selectedInfo_.firstUnseenUid = static_cast<int>(info->sel_first_unseen);
    }
    return {};
}

foundation::Result<bool> ImapConnection::selectUnder(
    const std::string& folder, std::uint32_t uidValidity)
{
    if (auto ok = ensureSelected(folder); !ok)
        return ok.error();
    // The selection's current value: the server may announce a new one while it is selected.
    auto selected = [this] {
        return imap_->imap_selection_info ? imap_->imap_selection_info->sel_uidvalidity
                                          : selectedInfo_.uidValidity;
    };
    // A SELECT that names none gives no UID a lasting meaning: not the message's either.
    if (uidValidity == 0 || selected() == uidValidity)
        return true;
    // A folder rebuilt while this connection had it selected is seen only by a new SELECT.
    if (auto ok = select(folder); !ok)
        return ok.error();
    return selected() == uidValidity;
}

foundation::Result<void> ImapConnection::selectToRead(
    const std::string& folder, std::uint32_t uidValidity)
{
    auto under = selectUnder(folder, uidValidity);
    if (!under)
        return under.error();
    // The folder was rebuilt: its UID names another message now, or none.
    if (!*under)
        return makeError(
            ErrorCode::NoSuchMessage, "the folder's UIDVALIDITY is no longer the message's");
    return {};
}

foundation::Result<ImapFolderInfo> ImapConnection::select(const std::string& folder)
{
    selected_.clear();  // SELECT again: the caller wants today's numbers
    if (auto ok = ensureSelected(folder); !ok)
        return ok.error();
    return selectedInfo_;
}

foundation::Result<std::vector<ImapMessage>> ImapConnection::fetchByNumber(
    const std::string& folder, int requestKind, std::uint64_t location, std::uint64_t length)
{
    if (auto ok = select(folder); !ok)
        return ok.error();
    std::vector<ImapMessage> messages;
    if (length == 0 || selectedInfo_.messageCount == 0 || location == 0)
        return messages;
    const auto first = static_cast<std::uint32_t>(std::min<std::uint64_t>(location, UINT32_MAX));
    std::uint32_t last = 0;  // 0 is "*" for libetpan
    if (length != UINT64_MAX) {
        const std::uint64_t end = location + length - 1;
        last = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(end, static_cast<std::uint64_t>(selectedInfo_.messageCount)));
        if (last < first)
            return messages;
    }
    SetPtr set(mailimap_set_new_interval(first, last));
    FetchTypePtr type(mailimap_fetch_type_new_fetch_att_list_empty());
    mailimap_fetch_type_new_fetch_att_list_add(type.get(), mailimap_fetch_att_new_uid());
    if (requestKind & RequestFlags)
        mailimap_fetch_type_new_fetch_att_list_add(type.get(), mailimap_fetch_att_new_flags());
    if (requestKind & RequestStructure)
        mailimap_fetch_type_new_fetch_att_list_add(
            type.get(), mailimap_fetch_att_new_bodystructure());
    if (requestKind & (RequestHeaders | RequestFullHeaders | RequestHeaderSubject))
        mailimap_fetch_type_new_fetch_att_list_add(
            type.get(), mailimap_fetch_att_new_body_peek_section(mailimap_section_new_header()));
    if (requestKind & RequestSize)
        mailimap_fetch_type_new_fetch_att_list_add(
            type.get(), mailimap_fetch_att_new_rfc822_size());
    clist* raw = nullptr;
    CommandScope scope(stream_);
    const int r = mailimap_fetch(imap_, set.get(), type.get(), &raw);
    ListPtr result = fetchedList(r, raw);
    if (r != MAILIMAP_NO_ERROR)
        return errorFor(r, ErrorCode::Fetch, "FETCH");
    for (clistiter* it = clist_begin(raw); it; it = clist_next(it)) {
        ImapMessage message = messageFromFetch(static_cast<mailimap_msg_att*>(clist_content(it)));
        if (message.uid == 0)
            continue;  // an unsolicited FETCH (flags of another message)
        message.uidValidity = selectedInfo_.uidValidity;
        messages.push_back(std::move(message));
    }
    std::sort(messages.begin(), messages.end(), [](const ImapMessage& a, const ImapMessage& b) {
        return a.sequenceNumber < b.sequenceNumber;
    });
    return messages;
}

foundation::Result<std::string> ImapConnection::fetchSection(const std::string& folder,
    std::uint32_t uid, std::uint32_t uidValidity, const std::string& section, std::uint64_t offset,
    std::uint32_t length)
{
    for (int attempt = 0;; ++attempt) {
        const bool wasSelected = selected_ == folder;
        if (auto under = selectToRead(folder, uidValidity); !under)
            return under.error();
        SetPtr set(mailimap_set_new_single(uid));
        FetchTypePtr type(mailimap_fetch_type_new_fetch_att_list_empty());
        mailimap_section* s = sectionFromText(section);
        mailimap_fetch_type_new_fetch_att_list_add(type.get(),
            length == 0 ? mailimap_fetch_att_new_body_peek_section(s)
                        : mailimap_fetch_att_new_body_peek_section_partial(
                            s, static_cast<uint32_t>(offset), length));
        clist* raw = nullptr;
        int r = MAILIMAP_NO_ERROR;
        {
            CommandScope scope(stream_);
            r = mailimap_uid_fetch(imap_, set.get(), type.get(), &raw);
        }
        ListPtr result = fetchedList(r, raw);
        if (r != MAILIMAP_NO_ERROR)
            return errorFor(r, ErrorCode::Fetch, "UID FETCH");
        if (std::optional<std::string> body = bodySectionOf(raw, offset == 0))
            return std::move(*body);
        if (attempt == 0 && wasSelected) {
            if (auto synced = syncSelectedView(); !synced)
                return synced.error();
            continue;
        }
        // The message answered without the section: the part is not there; no answer at all:
        // the server has no such message.
        if (answersUid(raw, uid))
            return makeError(ErrorCode::Fetch, "no such part");
        return makeError(ErrorCode::NoSuchMessage, "no such message");
    }
}

foundation::Result<void> ImapConnection::syncSelectedView()
{
    // A message appended since this connection selected the folder (by another connection, or
    // by this one while the folder was selected) is unknown to it until the server syncs its
    // view, which Dovecot does only at the end of a command: one NOOP makes it known.
    CommandScope scope(stream_);
    const int r = mailimap_noop(imap_);
    if (r != MAILIMAP_NO_ERROR)
        return errorFor(r, ErrorCode::Fetch, "NOOP");
    return {};
}

foundation::Result<std::string> ImapConnection::fetchWhole(
    const std::string& folder, std::uint32_t uid, std::uint32_t uidValidity)
{
    return fetchSection(folder, uid, uidValidity, "", 0, 0);
}

foundation::Result<Part> ImapConnection::fetchStructure(
    const std::string& folder, std::uint32_t uid, std::uint32_t uidValidity)
{
    for (int attempt = 0;; ++attempt) {
        const bool wasSelected = selected_ == folder;
        if (auto under = selectToRead(folder, uidValidity); !under)
            return under.error();
        SetPtr set(mailimap_set_new_single(uid));
        FetchTypePtr type(mailimap_fetch_type_new_fetch_att_list_empty());
        mailimap_fetch_type_new_fetch_att_list_add(type.get(), mailimap_fetch_att_new_uid());
        mailimap_fetch_type_new_fetch_att_list_add(
            type.get(), mailimap_fetch_att_new_bodystructure());
        clist* raw = nullptr;
        int r = MAILIMAP_NO_ERROR;
        {
            CommandScope scope(stream_);
            r = mailimap_uid_fetch(imap_, set.get(), type.get(), &raw);
        }
        ListPtr result = fetchedList(r, raw);
        if (r != MAILIMAP_NO_ERROR)
            return errorFor(r, ErrorCode::Fetch, "UID FETCH");
        for (clistiter* it = clist_begin(raw); it; it = clist_next(it)) {
            ImapMessage message
                = messageFromFetch(static_cast<mailimap_msg_att*>(clist_content(it)));
            if (message.uid == uid)
                return std::move(message.mainPart);
        }
        if (attempt == 0 && wasSelected) {
            if (auto synced = syncSelectedView(); !synced)
                return synced.error();
            continue;
        }
        return makeError(ErrorCode::NoSuchMessage, "no such message");
    }
}

foundation::Result<void> ImapConnection::store(const std::string& folder, std::uint32_t uid,
    std::uint32_t uidValidity, StoreFlagsKind kind, int flags)
{
    auto under = selectUnder(folder, uidValidity);
    if (!under)
        return under.error();
    if (!*under)
        return makeError(ErrorCode::Store, "the folder's UIDVALIDITY is no longer the message's");
    SetPtr set(mailimap_set_new_single(uid));
    mailimap_flag_list* list = flagListFor(flags);
    mailimap_store_att_flags* att = kind == StoreFlagsKind::Add
        ? mailimap_store_att_flags_new_add_flags_silent(list)
        : kind == StoreFlagsKind::Remove ? mailimap_store_att_flags_new_remove_flags_silent(list)
                                         : mailimap_store_att_flags_new_set_flags_silent(list);
    CommandScope scope(stream_);
    const int r = mailimap_uid_store(imap_, set.get(), att);
    mailimap_store_att_flags_free(att);
    if (r != MAILIMAP_NO_ERROR)
        return errorFor(r, ErrorCode::Store, "UID STORE");
    return {};
}

foundation::Result<void> ImapConnection::copy(
    const std::string& folder, std::uint32_t uid, const std::string& toFolder)
{
    if (auto ok = ensureSelected(folder); !ok)
        return ok.error();
    SetPtr set(mailimap_set_new_single(uid));
    CommandScope scope(stream_);
    const int r = mailimap_uid_copy(imap_, set.get(), toFolder.c_str());
    if (r != MAILIMAP_NO_ERROR)
        return errorFor(r, ErrorCode::Copy, "UID COPY");
    return {};
}

foundation::Result<void> ImapConnection::expungeOne(const std::string& folder, std::uint32_t uid)
{
    if (auto ok = ensureSelected(folder); !ok)
        return ok.error();
    CommandScope scope(stream_);
    if (mailimap_has_uidplus(imap_)) {
        SetPtr set(mailimap_set_new_single(uid));
        const int r = mailimap_uid_expunge(imap_, set.get());
        if (r != MAILIMAP_NO_ERROR)
            return errorFor(r, ErrorCode::Expunge, "UID EXPUNGE");
        return {};
    }
    // Without UIDPLUS an EXPUNGE removes every \Deleted message, also those another client
    // marked: only when ours is the one.
    mailimap_search_key* key = mailimap_search_key_new(MAILIMAP_SEARCH_KEY_DELETED, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
        nullptr, nullptr, nullptr);
    clist* found = nullptr;
    int r = mailimap_uid_search(imap_, nullptr, key, &found);
    mailimap_search_key_free(key);
    if (r != MAILIMAP_NO_ERROR) {
        if (found)
            mailimap_search_result_free(found);
        return errorFor(r, ErrorCode::Expunge, "UID SEARCH");
    }
    std::vector<std::uint32_t> deleted;
    for (clistiter* it = found ? clist_begin(found) : nullptr; it; it = clist_next(it))
        deleted.push_back(*static_cast<uint32_t*>(clist_content(it)));
    if (found)
        mailimap_search_result_free(found);
    if (deleted.size() != 1 || deleted.front() != uid)
        return {};  // it stays flagged; nothing else is lost
    r = mailimap_expunge(imap_);
    if (r != MAILIMAP_NO_ERROR)
        return errorFor(r, ErrorCode::Expunge, "EXPUNGE");
    return {};
}

foundation::Result<std::uint32_t> ImapConnection::append(
    const std::string& folder, const std::string& data, int flags)
{
    if (auto ok = connect(); !ok)
        return ok.error();
    mailimap_flag_list* list = flagListFor(flags);
    std::uint32_t uidValidity = 0;
    std::uint32_t uid = 0;
    CommandScope scope(stream_);
    const int r = mailimap_has_uidplus(imap_)
        ? mailimap_uidplus_append(
            imap_, folder.c_str(), list, nullptr, data.data(), data.size(), &uidValidity, &uid)
        : mailimap_append(imap_, folder.c_str(), list, nullptr, data.data(), data.size());
    if (list)
        mailimap_flag_list_free(list);
    if (r != MAILIMAP_NO_ERROR)
        return errorFor(r, ErrorCode::Append, "APPEND");
    return uid;
}

foundation::Result<void> ImapConnection::idle(const std::string& folder)
{
    if (auto ok = ensureSelected(folder); !ok)
        return ok.error();
    if (!mailimap_has_idle(imap_))
        return makeError(ErrorCode::Idle, "the server does not offer IDLE");
    int r = 0;
    {
        CommandScope scope(stream_);
        r = mailimap_idle(imap_);
    }
    if (r != MAILIMAP_NO_ERROR)
        return errorFor(r, ErrorCode::Idle, "IDLE");
    // No time-out while idling: the server may stay silent for many minutes.
    if (imap_->imap_stream->read_buffer_len == 0 && !stream_->waitReadable()
        && stream_->failure() != StreamFailure::None)
        return errorFor(MAILIMAP_ERROR_STREAM, ErrorCode::Idle, "IDLE");
    CommandScope scope(stream_);
    r = mailimap_idle_done(imap_);
    if (r != MAILIMAP_NO_ERROR)
        return errorFor(r, ErrorCode::Idle, "DONE");
    return {};
}

void ImapConnection::logout()
{
    if (imap_ && stream_ && stream_->failure() == StreamFailure::None) {
        CommandScope scope(stream_);
        mailimap_logout(imap_);
    }
    drop();
}

}  // namespace mail::internal
