#pragma once
// The console link: sending frames, the connection handshake that identifies the console, and the
// entry point for every incoming frame.

#include <functional>
#include <string>
#include <string_view>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/NativeBridge.h"
#include "hooks.h"
#include "plugins/AnswerWait.h"
#include "state.h"

class Database;

class Bluetooth {
  public:
    struct Deps {
        AppState& state;
        Hooks& hooks;
        engine::Loop& loop;
        engine::Log& log;
        engine::NativeBridge& bridge;
        Database& db;
        // Shows the "WIN_DIS_ALERT" window after a lost link.
        std::function<void()> showDisconnectedWindow;
        // The development simulator's run environment: frames are logged, never handed on.
        bool simulator = false;
        // A start frame (E1) goes out in the given delay; its answer is awaited outside the chain.
        std::function<void(std::int64_t)> startSent;
    };

    explicit Bluetooth(Deps deps) : d_(std::move(deps)), handshakeWait_(d_.loop) {}

    // Loading the console link: installs readMessage, link Disconnected, pending query "04".
    void load();

    // Sends frame after delayMs on a one-shot timer. A frame sent again is awaited once, as before.
    void speak(std::string frame, std::int64_t delayMs = 0, bool again = false);
    // Builds the frame for code and makes code the pending query.
    std::string getFullCommand(std::string_view code);
    void sendCommand(std::string_view code, std::int64_t delayMs = 0) {
        speak(getFullCommand(code), delayMs);
    }

    void connecting();
    void disconnecting();
    void readMessage(const std::string& frame);
    // Whether some frame sent on this link still waits for its answer; takeAnswer() counts one in.
    // The workout branch takes an answer itself; the handshake takes every frame that came in time.
    bool awaitingAnswer() const { return unanswered_ > 0; }
    int unanswered() const { return unanswered_; }
    void takeAnswer() {
        if (unanswered_ > 0) --unanswered_;
    }
    void forgetAnswers() { unanswered_ = 0; }
    void sendUserData();
    void resendUserAndSettingToDevice();

  private:
    // Sends a handshake step and waits for its answer.
    void step(std::string frame, std::int64_t delayMs = 0);
    void readHandshake(std::string_view frame, const ByteList& bytes);
    void readLimit(const ByteList& bytes);
    // Asks the limit that follows the one just read (81: the first) or, after the last, sends the user.
    void nextLimit(std::string_view read);
    void refreshBtnConnect() { callHook(d_.hooks.refreshBtnConnect); }

    Deps d_;
    AnswerWait handshakeWait_;
    std::string awaited_;       // byte 1 of the answer to the handshake step out ("A1" for a query)
    std::string awaitedQuery_;  // the query a handshake "A1" answer answers
    int unanswered_ = 0;        // frames sent on this link and not answered yet
};
