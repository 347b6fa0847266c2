#pragma once
// The App state: the one process-wide record that every module reads and writes by field name.

#include <optional>
#include <string>

#include "records.h"

struct ProgramData {
    std::string name;  // string key of the program, e.g. "trea_3"
    int id = 0;
};

// Where a workout screen is left for: the main menu (go back), the screen before it (back) or itself,
// rebuilt (restart).
enum class WorkoutExit { Menu, Back, Restart };

struct AppState {
    // Environment and configuration.
    std::string site;  // cloud service base URL, ending in "/"
    double screenW = 512, screenH = 320;
    std::optional<std::string> mobileType;  // "ios" or "android"; absent in the simulator
    double kgToLbs = 2.20462262;
    double cmToInch = 0.393700787;

    // Current user and settings (copies of rows).
    User user;
    Setting setting;
    bool islogined = false;

    // Console identity and limits.
    std::string device = "DEV_Treadmill";
    std::string modelId;
    double minSpeed = 0.5, maxSpeed = 20;
    double minIncline = 0, maxIncline = 16;
    double minResistance = 1, maxResistance = 20;

    // Connection and protocol.
    bool isConnected = false;
    bool isEndDeviceStatusQuery = false;
    std::string queryCmd;  // the pending query; "04" once the console link is loaded
    bool canTouch = true;

    // Workout flags.
    bool isStart = false, isPause = false, isEnd = false;
    bool isCanLoopAskBT = false, canReadDatas = false;
    bool isSyncedSpeed = false, isSyncedIncline = false, isSyncedResistance = false;
    bool isSpeakedA1 = false;

    // The workout on the workout screen: its program key and its five-second detail log.
    std::string programeName;
    std::string detail;

    // Set-points and live values.
    double cmdSpeed = 0.5, cmdIncline = 0, cmdResistance = 1;
    double speed = 0.5;
    std::optional<double> speedValueFromDevice, inclineValueFromDevice, resistanceValueFromDevice;
    double time = 0;
    std::optional<double> distance, heart, cal, step, watt, rpm;
    std::optional<ProgramData> programData;
    std::optional<int> calendarRunTime;
    // The history row the workout page shows (history's chart icon, the summary after a workout).
    std::optional<std::int64_t> workoutPageId;
    // Set when the page opens as a workout's summary: where leaving it goes (where the workout screen
    // was left for) and the workout screen a restart rebuilds. The page takes it when it is built.
    struct Summary {
        WorkoutExit exit = WorkoutExit::Back;
        std::string workoutKey;
    };
    std::optional<Summary> summary;
    // Set by the training-app bridge when a controller starts with no workout: the next quick start
    // runs under the program key "bridge".
    bool bridgeQuickStart = false;
};
