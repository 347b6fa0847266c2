#pragma once
// Rows of the five tables of data.db, one field per column under the column's name.

#include <cstdint>
#include <string>

struct User {
    std::int64_t id = 0;
    std::string nickname = "User";
    int age = 35;
    int sex = 1;  // 1 = male, 2 = female
    int mhigh = 170;
    int mweight = 70;
    int imhigh = 67;
    int imweight = 154;
    std::string ovyUserId;    // linked cloud account, empty when none
    std::string ovyPassword;  // always empty; kept for the file layout
};

struct Setting {
    std::int64_t id = 1;
    int isMetric = 1;  // 1 = metric, 2 = imperial
    std::int64_t currentUserId = 1;
    int isBLE = 0;
};

struct Custom {
    std::int64_t id = 0;
    int num = 1;
    int isMetric = 1;
    std::string Speeds, Inclines, Resistances;  // twenty numbers joined by commas
};

struct History {
    std::int64_t id = 0;
    std::string programeName, distance, time, calories, speed, step, rpm, watt, heart, detail;
    int isUploaded = 0;
    std::string savetime;       // UTC, "YYYY-MM-DD HH:MM:SS"
    std::string currentUserId;  // decimal text
};

// A history row on a training platform: "pending" while the platform processes it (uploadId names
// the upload to ask after), "done" once it holds the activity.
struct UploadRecord {
    std::string state;
    std::string uploadId;
    std::string activityId;
    bool operator==(const UploadRecord&) const = default;
};

struct MapRoad {
    std::int64_t id = 0;
    std::string jsonData;
    std::string name;
};

// The heart-rate strap a profile reads: "demo" or a Bluetooth address, and the name it was shown by.
struct StrapChoice {
    std::string id, name;
    bool operator==(const StrapChoice&) const = default;
};
