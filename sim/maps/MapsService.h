#pragma once
// A stand-in for the map web services the route ride uses: the elevation, static map and street
// view endpoints. Heights come from a deterministic terrain function, hilly everywhere on Earth;
// pictures are drawn for the
// request (the terrain, the path, the marker, the view along the heading) at the size asked.
// handle() is a plain function of the request, so the same service runs in-process (tests, the
// headless runner on virtual time) or behind MapsServer on 127.0.0.1. It never records API keys.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct MapsReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
};

class MapsService {
  public:
    // target: the request's path with its query, e.g. "/maps/api/staticmap?center=...".
    MapsReply handle(std::string_view target);

    // The work a request is expected to take, for the server's order of service: the picture's pixels
    // and the path's share; a small number for the rest.
    static std::size_t workOf(std::string_view target);

    // The terrain in metres above sea level.
    static double elevation(double lat, double lng);

    // How often each endpoint ("elevation", "staticmap", "streetview") was asked, and the query
    // it was last asked with, minus its key. Counts, not every request: a long ride asks for
    // thousands of pictures.
    std::size_t count(std::string_view endpoint) const;
    std::size_t total() const;
    std::string lastQuery(std::string_view endpoint) const;

  private:
    MapsReply elevationReply(std::string_view query);
    MapsReply staticMap(std::string_view query);
    MapsReply streetView(std::string_view query);

    struct Asked {
        std::size_t count = 0;
        std::string lastQuery;
    };
    mutable std::mutex mutex_;  // the server answers on threads of its own
    Asked asked_[3];
};

}  // namespace sim
