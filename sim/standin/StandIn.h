#pragma once
// What a stand-in service answers, whichever way the request reached it: over a socket on
// 127.0.0.1, or handed over in the same process by InProcessHttp.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/Http.h"

namespace sim {

struct StandInRequest {
    std::string method;  // "GET" or "POST"
    std::string target;  // the path below the service's base, with its query: "/login.asp?lname=a"
    engine::Headers headers;
    std::string body;

    std::string path() const { return target.substr(0, target.find('?')); }
    std::string_view query() const;                   // raw, without "?"
    std::string header(std::string_view name) const;  // name case ignored; "" when absent
};

struct StandInReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    std::string location;  // a redirect's target, when not empty
};

using StandInHandler = std::function<StandInReply(const StandInRequest&)>;

// One part of a multipart/form-data body.
struct FormPart {
    std::string filename;
    std::string content;
};
// The parts by field name (the first of each name); empty when the body is not multipart/form-data
// with the boundary that contentType names.
std::map<std::string, FormPart> multipartParts(std::string_view contentType, std::string_view body);

// Equal but for the case of ASCII letters, as header names and some values compare.
bool sameLetters(std::string_view a, std::string_view b);

}  // namespace sim
