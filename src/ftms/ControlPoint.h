#pragma once
// Fitness Machine Control Point requests and their responses, and Fitness Machine Status. A write is
// `[op][parameter]`, answered by the indication `80 op result [parameter]`. The parser never
// guesses: an op it does not know is "not supported", a parameter of the wrong size or value is
// "invalid parameter".

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "ftms/Bytes.h"

namespace ftms {

enum class Op : std::uint8_t {
    RequestControl = 0x00,
    Reset = 0x01,
    TargetSpeed = 0x02,
    TargetInclination = 0x03,
    TargetResistance = 0x04,
    TargetPower = 0x05,
    TargetHeartRate = 0x06,
    StartOrResume = 0x07,
    StopOrPause = 0x08,
    TargetEnergy = 0x09,
    TargetSteps = 0x0A,
    TargetStrides = 0x0B,
    TargetDistance = 0x0C,
    TargetTrainingTime = 0x0D,
    TargetTime2Zones = 0x0E,
    TargetTime3Zones = 0x0F,
    TargetTime5Zones = 0x10,
    IndoorBikeSimulation = 0x11,
    WheelCircumference = 0x12,
    SpinDown = 0x13,
    TargetCadence = 0x14,
};
constexpr std::uint8_t kResponseCode = 0x80;

enum class Result : std::uint8_t {
    Success = 0x01,
    NotSupported = 0x02,
    InvalidParameter = 0x03,
    Failed = 0x04,
    NotPermitted = 0x05,
};

enum class StopKind : std::uint8_t { Stop = 0x01, Pause = 0x02 };
enum class SpinDownCommand : std::uint8_t { Start = 0x01, Ignore = 0x02 };

struct Simulation {
    double windMps = 0;   // s16 × 0.001
    double gradePct = 0;  // s16 × 0.01
    double crr = 0;       // u8 × 0.0001
    double cwKgPerM = 0;  // u8 × 0.01
    bool operator==(const Simulation&) const = default;
};

// The parameter of a request: none, one number in the op's unit, a stop kind, a list of zone
// times (s), the simulation, or a spin-down command.
using Param =
    std::variant<std::monostate, double, StopKind, std::vector<double>, Simulation, SpinDownCommand>;

struct Request {
    Op op = Op::RequestControl;
    Param param;
    bool operator==(const Request&) const = default;
};

// The op targets a number: the one it sets, when it sets one.
std::optional<double> number(const Request& r);

Bytes encodeRequest(const Request& r);
// A parsed request, or the result code that refuses it (with the op byte, for the reply). Empty
// writes have no op to answer and give nullopt in both.
struct Parsed {
    std::optional<Request> request;
    std::optional<std::uint8_t> op;  // the op byte, also when refused
    Result refusal = Result::Success;
};
Parsed parseRequest(const Bytes& value);

struct Response {
    std::uint8_t op = 0;
    Result result = Result::Success;
    Bytes param;  // spin down's target speeds on success
    bool operator==(const Response&) const = default;
};
Bytes encodeResponse(const Response& r);
std::optional<Response> decodeResponse(const Bytes& value);

// Fitness Machine Status.
enum class StatusCode : std::uint8_t {
    Reset = 0x01,
    StoppedByUser = 0x02,
    StoppedBySafetyKey = 0x03,
    StartedByUser = 0x04,
    TargetSpeedChanged = 0x05,
    TargetInclineChanged = 0x06,
    TargetResistanceChanged = 0x07,
    TargetPowerChanged = 0x08,
    TargetHeartRateChanged = 0x09,
    TargetEnergyChanged = 0x0A,
    TargetStepsChanged = 0x0B,
    TargetStridesChanged = 0x0C,
    TargetDistanceChanged = 0x0D,
    TargetTrainingTimeChanged = 0x0E,
    TargetTime2ZonesChanged = 0x0F,
    TargetTime3ZonesChanged = 0x10,
    TargetTime5ZonesChanged = 0x11,
    SimulationChanged = 0x12,
    WheelCircumferenceChanged = 0x13,
    SpinDownStatus = 0x14,
    TargetCadenceChanged = 0x15,
    ControlLost = 0xFF,
};
struct Status {
    StatusCode code = StatusCode::Reset;
    Param param;                           // as the request that set it; StoppedByUser carries its StopKind
    std::optional<std::uint8_t> spinDown;  // SpinDownStatus: 01 requested … 04 stop pedalling
    bool operator==(const Status&) const = default;
};
Bytes encodeStatus(const Status& s);
std::optional<Status> decodeStatus(const Bytes& value);
// The status a successful request announces (none for request control, spin down and the ops
// whose state is told otherwise).
std::optional<Status> statusFor(const Request& r);

}  // namespace ftms
