/*
 * Serves one HTTP request per connection, with a single I/O thread that owns the sockets and a
 * pool of workers that run the handler. The I/O thread polls, reads a request until it is whole
 * and queues it as a Job; a worker answers it, leaves the reply text in done_ and writes to a pipe
 * to wake the poll; the I/O thread then sends the reply, lingers and closes. The two sides meet
 * only in the job queue, done_ and stopping_, so connections_ needs no lock. Destroying Impl stops
 * and joins the threads.
 */
#include "standin/LoopbackServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "standin/HttpWire.h"
#include "standin/LoopbackSocket.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// After its reply a connection is read out for a moment before it is closed, so that a client still
// sending (a refused body) reads the reply rather than a reset.
constexpr auto kLinger = std::chrono::milliseconds(1000);
// Lingering ends at whichever comes first, this many bytes or the time above, so a client that
// sends without end cannot hold its place.
constexpr std::size_t kLingerBytes = 1 << 20;
constexpr std::size_t kReadChunk = 64 << 10;
// When accept fails for want of descriptors, the queue is left alone this long.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// Taken from the listen queue in one round, so the requests of those taken in are read before more
// clients come in and push them out.
constexpr std::size_t kAcceptBurst = 64;

// Must be asked straight after the failed call, before anything else can change errno. EINTR
// counts too: the poll loop simply comes round again.
bool wouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

}  // namespace

class LoopbackServer::Impl {
  public:
    Impl(StandInHandler handler, LoopbackLimits limits, StandInWeigher weigher)
        : handler_(std::move(handler)), weigher_(std::move(weigher)), limits_(limits) {
        // With no worker a queued request would never be answered, and with no connection allowed
        // none would ever be accepted.
        limits_.workers = std::max<std::size_t>(limits_.workers, 1);
        limits_.maxConnections = std::max<std::size_t>(limits_.maxConnections, 1);
    }
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::optional<int> start(int port);

  private:
    // The stages run in this order, except that a refused or late request goes from Head or Body
    // straight to Sending.
    enum class Stage { Head, Body, Handling, Sending, Lingering };
    // One still sending its request, or done but lingering, may give its place to a newcomer.
    static bool mayGiveWay(Stage s) { return s == Stage::Head || s == Stage::Body || s == Stage::Lingering; }
    struct Connection {
        int fd = -1;
        Stage stage = Stage::Head;
        Clock::time_point deadline;
        std::string in;
        std::size_t scanned = 0;  // of in, for the head's end
        std::size_t bodyStart = 0;
        ParsedHead head;
        std::string out;
        std::size_t sent = 0;
        std::size_t lingered = 0;
        bool closing = false;
    };
    // Names its connection by id, not by pointer, because the worker must not touch connections_.
    // priority_queue puts the greatest element on top, so the comparison is reversed: work 2 comes
    // out before work 5, and of two with equal work the lower order wins.
    struct Job {
        std::uint64_t connection;
        StandInRequest request;
        std::size_t work = 0;
        std::uint64_t order = 0;  // among equal work, first come first served
        bool operator<(const Job& o) const { return work != o.work ? work > o.work : order > o.order; }
    };
    struct Done {
        std::uint64_t connection;
        std::string reply;
    };

    void run();
    void work();
    void wake();
    void acceptAll(Clock::time_point now);
    bool canMakeRoom() const;
    bool makeRoom();
    void takeReplies(Clock::time_point now);
    void onReadable(std::uint64_t id, Connection& c, Clock::time_point now);
    void readHead(Connection& c, Clock::time_point now);
    void dispatch(std::uint64_t id, Connection& c);
    void send(Connection& c, std::string text, Clock::time_point now);
    void refuse(Connection& c, int status, const std::string& why, Clock::time_point now);
    void flush(Connection& c, Clock::time_point now);
    void expire(Clock::time_point now);

    StandInHandler handler_;
    StandInWeigher weigher_;
    LoopbackLimits limits_;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread io_;
    std::vector<std::thread> workers_;

    // The I/O thread's own.
    std::unordered_map<std::uint64_t, Connection> connections_;
    std::uint64_t nextId_ = 1;
    Clock::time_point acceptPausedUntil_;
    // One read buffer serves all connections, since only the I/O thread receives and it copies out
    // what it keeps.
    std::string scratch_ = std::string(kReadChunk, '\0');

    // Shared with the workers.
    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::priority_queue<Job> jobs_;  // least work on top
    std::uint64_t nextJob_ = 0;
    std::vector<Done> done_;
    std::atomic<bool> stopping_{false};
};

LoopbackServer::Impl::~Impl() {
    {
        // Set under the lock, so that a worker cannot find stopping_ false and then go to sleep
        // after the notify has passed.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    jobReady_.notify_all();
    wake();
    // Both joins come before the closes, so no thread still uses a descriptor. A handler already
    // running is waited for; jobs still queued are dropped, and replies not yet sent are lost.
    if (io_.joinable()) io_.join();
    for (std::thread& t : workers_) t.join();
    for (auto& [id, c] : connections_) ::close(c.fd);
    for (const int fd : {listenFd_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

std::optional<int> LoopbackServer::Impl::start(int port) {
    const auto listener = listenOnLoopback(port, SOMAXCONN);
    if (!listener) return std::nullopt;
    listenFd_ = listener->fd;
    // Non-blocking at both ends: wake must not stall on a full pipe, and the drain in takeReplies
    // stops when the pipe is empty. It is made before the threads that use it.
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) return std::nullopt;
    io_ = std::thread([this] { run(); });
    for (std::size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { work(); });
    return listener->port;
}

void LoopbackServer::Impl::wake() {
    if (wake_[1] < 0) return;
    const char byte = 0;
    // A full pipe already wakes the I/O thread, so a write that fails loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
}

void LoopbackServer::Impl::run() {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;  // of fds[2...]
    while (!stopping_) {
        Clock::time_point now = Clock::now();
        fds.clear();
        ids.clear();
        const bool paused = now < acceptPausedUntil_;
        // While full with nobody who may give way, the listener is not polled. A waiting client
        // would otherwise make every poll return at once and the loop would spin.
        const bool accepting = !paused && (connections_.size() < limits_.maxConnections || canMakeRoom());
        fds.push_back({wake_[0], POLLIN, 0});
        fds.push_back({listenFd_, static_cast<short>(accepting ? POLLIN : 0), 0});
        Clock::time_point next = paused ? acceptPausedUntil_ : Clock::time_point::max();
        for (const auto& [id, c] : connections_) {
            if (c.stage == Stage::Handling) continue;  // a worker has it; no deadline runs
            fds.push_back({c.fd, static_cast<short>(c.stage == Stage::Sending ? POLLOUT : POLLIN), 0});
            ids.push_back(id);
            next = std::min(next, c.deadline);
        }
        int timeoutMs = -1;
        if (next != Clock::time_point::max()) {
            // Rounded up: with 0.4 ms left, a wait of 0 would spin until the deadline, while 1 ms
            // reaches it. The clamp also keeps a far deadline within poll's int.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
            timeoutMs = static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60'000));
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) break;
        now = Clock::now();
        if (fds[0].revents) takeReplies(now);
        // Those already in are read before newcomers may push them out.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            // Errors and hang-ups are reported without being asked for; the recv or send below
            // then meets them and marks the connection as closing.
            if (!fds[i].revents) continue;
            const auto it = connections_.find(ids[i - 2]);
            if (it == connections_.end()) continue;
            if (it->second.stage == Stage::Sending) {
                flush(it->second, now);
            } else {
                onReadable(it->first, it->second, now);
            }
        }
        if (fds[1].revents) acceptAll(now);
        expire(now);
        // Connections marked as closing are removed here, after the loops, so that marking one
        // does not invalidate the iterators and references in use above.
        std::erase_if(connections_, [](const auto& entry) {
            if (entry.second.closing) ::close(entry.second.fd);
            return entry.second.closing;
        });
    }
}

void LoopbackServer::Impl::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            jobReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = jobs_.top();
            jobs_.pop();
        }
        StandInReply reply;
        try {
            // Called without the lock, so with more than one worker the handler runs for several
            // requests at once and must guard its own state.
            reply = handler_(job.request);
        } catch (const std::exception&) {
            reply = {500, "the stand-in failed on this request\n"};
        }
        std::string text = replyText(reply, job.request.method == "HEAD");
        {
            std::lock_guard lock(mutex_);
            done_.push_back({job.connection, std::move(text)});
        }
        wake();
    }
}

void LoopbackServer::Impl::acceptAll(Clock::time_point now) {
    for (std::size_t taken = 0; taken < kAcceptBurst; ++taken) {
        // Checked again for each newcomer, as every accept fills a place.
        const bool full = connections_.size() >= limits_.maxConnections;
        if (full && !canMakeRoom()) return;  // the newcomer waits in the listen queue
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // The client stays in the queue, so without a pause the listener would be ready again
            // at once and the loop would spin.
            if (!wouldBlock()) acceptPausedUntil_ = now + kAcceptPause;  // out of descriptors
            return;
        }
        // Room is made only once a newcomer has really been accepted; if accept fails, nobody
        // loses a place for nothing.
        if (full) makeRoom();
        Connection c;
        c.fd = fd;
        // Counted from the accept and not moved by later bytes, so a client sending its head one
        // byte at a time still runs out of time.
        c.deadline = now + limits_.head;
        connections_.emplace(nextId_++, std::move(c));
    }
}

bool LoopbackServer::Impl::canMakeRoom() const {
    return std::any_of(connections_.begin(), connections_.end(),
                       [](const auto& e) { return !e.second.closing && mayGiveWay(e.second.stage); });
}

// Closes the connection that gave way: a lingering one first, else the one waiting longest for its
// request to come whole. Connections a worker has, or whose reply is going out, are kept.
bool LoopbackServer::Impl::makeRoom() {
    // Ids grow with each accept, so the smallest is the one taken in first.
    const auto rank = [](const auto& e) { return std::pair(e.second.stage != Stage::Lingering, e.first); };
    auto oldestIt = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (it->second.closing || !mayGiveWay(it->second.stage)) continue;
        if (oldestIt == connections_.end() || rank(*it) < rank(*oldestIt)) oldestIt = it;
    }
    if (oldestIt == connections_.end()) return false;
    Connection* oldest = &oldestIt->second;
    if (oldest->stage != Stage::Lingering) {
        static constexpr std::string_view kBusy =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        // Tried once: the connection closes whether or not the client gets this. MSG_NOSIGNAL
        // keeps a vanished client from raising SIGPIPE.
        [[maybe_unused]] const ssize_t n = ::send(oldest->fd, kBusy.data(), kBusy.size(), MSG_NOSIGNAL);
    }
    ::close(oldest->fd);
    connections_.erase(oldestIt);
    return true;
}

void LoopbackServer::Impl::takeReplies(Clock::time_point now) {
    char drain[256];
    // Drained before done_ is taken. A worker adds its reply and then writes its byte, so a reply
    // that misses the swap leaves a byte for the next poll; the other order could swallow that
    // byte and leave the reply waiting.
    while (::read(wake_[0], drain, sizeof drain) > 0) {
    }
    std::vector<Done> done;
    {
        std::lock_guard lock(mutex_);
        done.swap(done_);
    }
    for (Done& d : done) {
        const auto it = connections_.find(d.connection);
        if (it != connections_.end() && it->second.stage == Stage::Handling)
            send(it->second, std::move(d.reply), now);
    }
}

void LoopbackServer::Impl::onReadable(std::uint64_t id, Connection& c, Clock::time_point now) {
    // One recv of at most 64 KiB for each round of the poll, so a fast sender cannot keep the
    // others from being read.
    const ssize_t n = ::recv(c.fd, scratch_.data(), scratch_.size(), 0);
    if (n < 0 && wouldBlock()) return;
    if (n <= 0) {  // the client is gone, or has ended its side before its request was whole
        c.closing = true;
        return;
    }
    const auto got = static_cast<std::size_t>(n);
    if (c.stage == Stage::Lingering) {
        c.lingered += got;
        c.closing = c.lingered > kLingerBytes;
        return;
    }
    c.in.append(scratch_.data(), got);
    // Not an else: the body may have come in the same read as the head. With a head of 200 bytes
    // and a length of 50, 250 bytes received go straight to dispatch; a length of 0 does so as
    // soon as the head ends.
    if (c.stage == Stage::Head) readHead(c, now);
    if (c.stage == Stage::Body && c.in.size() - c.bodyStart >= c.head.contentLength) dispatch(id, c);
}

void LoopbackServer::Impl::readHead(Connection& c, Clock::time_point now) {
    const std::size_t end = headEnd(c.in, c.scanned);
    // While no end is found the whole buffer counts as head; once there is one, only the part
    // before it does, so a body read along with it is not held against the limit. Exactly
    // maxHeadBytes is allowed.
    if (end == std::string::npos ? c.in.size() > limits_.maxHeadBytes : end > limits_.maxHeadBytes) {
        refuse(c, 431, "the request head is over " + std::to_string(limits_.maxHeadBytes) + " bytes", now);
        return;
    }
    if (end == std::string::npos) {
        c.scanned = c.in.size();
        return;
    }
    c.head = parseHead(std::string_view(c.in).substr(0, end), limits_.maxBodyBytes);
    if (c.head.status != 0) {
        refuse(c, c.head.status, c.head.problem, now);
        return;
    }
    c.bodyStart = end;
    c.stage = Stage::Body;
    c.deadline = now + limits_.body;
    // Skipped when the whole body is here already, since the client is then not waiting for leave
    // to send it.
    if (c.head.expectContinue && c.in.size() - end < c.head.contentLength) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        // The socket's buffer is empty this early; a client that cannot take 25 bytes is dropped.
        if (::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(kContinue.size()))
            c.closing = true;
    }
}

void LoopbackServer::Impl::dispatch(std::uint64_t id, Connection& c) {
    // Bytes past the declared length are dropped along with the buffer: the connection closes
    // after one reply, so a second request sent behind the first is not served.
    c.head.request.body = c.in.substr(c.bodyStart, c.head.contentLength);
    c.in = {};
    c.stage = Stage::Handling;
    // The weigher runs on the I/O thread, where a slow one holds up every connection. Without a
    // weigher all jobs weigh 0 and run in the order they came.
    const std::size_t work = weigher_ ? weigher_(c.head.request) : 0;
    {
        std::lock_guard lock(mutex_);
        jobs_.push({id, std::move(c.head.request), work, nextJob_++});
    }
    jobReady_.notify_one();
}

void LoopbackServer::Impl::send(Connection& c, std::string text, Clock::time_point now) {
    c.in = {};
    c.out = std::move(text);
    c.sent = 0;
    c.stage = Stage::Sending;
    c.deadline = now + limits_.send;
    // Tried at once, as a short reply often fits the socket's buffer; what is left goes out when
    // poll reports room.
    flush(c, now);
}

void LoopbackServer::Impl::refuse(Connection& c, int status, const std::string& why, Clock::time_point now) {
    send(c, replyText({status, why + "\n"}), now);
}

void LoopbackServer::Impl::flush(Connection& c, Clock::time_point now) {
    while (c.sent < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        // c.sent keeps the place, so the next call goes on from there under the same deadline.
        if (n < 0 && wouldBlock()) return;
        if (n <= 0) {
            c.closing = true;
            return;
        }
        c.sent += static_cast<std::size_t>(n);
    }
    ::shutdown(c.fd, SHUT_WR);
    c.out = {};
    // The sending side was shut just above, so the client sees the reply end; from now on its
    // bytes are read and discarded.
    c.stage = Stage::Lingering;
    c.deadline = now + kLinger;
}

void LoopbackServer::Impl::expire(Clock::time_point now) {
    for (auto& [id, c] : connections_) {
        // A request in a worker's hands has no time limit here, so a slow handler delays its reply
        // but does not lose it.
        if (c.closing || c.stage == Stage::Handling || c.deadline > now) continue;
        if (c.stage == Stage::Head || c.stage == Stage::Body) {
            // The refusal moves the connection to Sending with a new deadline, so the client gets
            // that much longer to take the 408.
            refuse(c, 408,
                   c.stage == Stage::Head ? "the request head did not come in time"
                                          : "the request body did not come in time",
                   now);
        } else {
            if (c.stage == Stage::Sending) {
                // A reset, so the kernel does not go on holding the reply for a client that takes none.
                const linger reset{1, 0};
                ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            c.closing = true;  // a reply not taken in time, or the linger is over
        }
    }
}

LoopbackServer::LoopbackServer() = default;

LoopbackServer::~LoopbackServer() {
    stop();
}

std::optional<int> LoopbackServer::listen(int port, StandInHandler handler, LoopbackLimits limits,
                                          StandInWeigher weigher) {
    // The old server goes first, so that its port is free if the same one is asked for again.
    stop();
    impl_ = std::make_unique<Impl>(std::move(handler), limits, std::move(weigher));
    const std::optional<int> bound = impl_->start(port);
    if (!bound) impl_.reset();
    return bound;
}

void LoopbackServer::stop() {
    // Returns once the threads have ended, so it must not be called from the handler: a worker
    // would be joining itself. Calling it twice does no harm.
    impl_.reset();
}

}  // namespace sim
