#pragma once
// The console's frame layout: ten hex digits, byte 1 the code. Builders for every command with a
// payload and readers for every value rule. Nothing here touches the App state.

#include <optional>
#include <string>
#include <string_view>

#include "hooks.h"

namespace frames {

// 71..79, 80..89, 90, 91, 8A, 8B, 8C, B1, B2, B3.
bool isQueryCode(std::string_view code);
// "A1" + code + "000000" for a query code, code + "00000000" for a command.
std::string fullFrame(std::string_view code);

// Command frames with payload.
std::string userWeight(double weight);         // E4
std::string userAge(double age);               // E6
std::string unitSystem(bool metric);           // E9
std::string program(int number);               // 61
std::string duration(double seconds);          // 62
std::string heartZone(int upper, int lower);   // 65
std::string profileKind(bool treadmillSpeed);  // 66
std::string level(int level);                  // 67
std::string speedSetPoint(double speed);       // D0
std::string inclineSetPoint(double incline);   // D2 with sign byte
std::string levelOnIncline(double level);      // D2 with value only
std::string resistanceSetPoint(double level);  // D3

// Value rules over a frame's byte list (byte n is bytes[n - 1]); absent when the frame is too short
// or a byte is not hex.
std::optional<int> byteValue(const ByteList& bytes, std::size_t n);
// Bytes 1 to n are there and hex: a reader of those bytes may be handed the frame.
bool hasBytes(const ByteList& bytes, std::size_t n);
std::optional<int> word(const ByteList& bytes);                   // bytes 3 and 4, high first
std::optional<double> wholeAndHundredths(const ByteList& bytes);  // byte 3 + byte 4 / 100
std::optional<double> wholeDotDigits(const ByteList& bytes);      // "byte3.byte4" in decimal
std::optional<int> signedByte(const ByteList& bytes);             // byte 3, negative when byte 4 is "01"

// Answers as a console gives them: the console simulator's and a standard machine's behind the
// console's frames.
std::string hexByte(long v);                         // two digits, held to 0..255
std::string hexWord(double v);                       // four digits of the whole part, held to 0..65535
std::string valueAnswer(std::string_view bytes345);  // "A1AA" and bytes 3 to 5
inline constexpr std::string_view kNoValueAnswer = "A1FF000000";
// A limit as byte 3 "." byte 4 in decimal: hundredths 01..09 cannot be written so and round to tenths.
std::string dotDigitsAnswer(double v);
std::string signedAnswer(long v);  // byte 3 the size, byte 4 "01" when negative

}  // namespace frames
