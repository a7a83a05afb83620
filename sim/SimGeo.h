#pragma once
// Positions on the field: metres east and north of the match's map centre, and
// the degrees the tree stores. A field is small enough for a flat projection.
#include <algorithm>
#include <cmath>

namespace ZELK::Sim {

struct SimPoint {
    double east { 0 };
    double north { 0 };
};

class SimGeo {
public:
    static constexpr double metresPerDegree = 111320.0;

    SimGeo(double centreLatitude, double centreLongitude)
        : _latitude(centreLatitude), _longitude(centreLongitude) { }

    double Latitude(SimPoint point) const { return _latitude + point.north / metresPerDegree; }
    double Longitude(SimPoint point) const { return _longitude + point.east / (metresPerDegree * EastScale()); }
    SimPoint ToPoint(double latitude, double longitude) const
    {
        return { (longitude - _longitude) * metresPerDegree * EastScale(), (latitude - _latitude) * metresPerDegree };
    }
    static double Distance(SimPoint a, SimPoint b) { return std::hypot(a.east - b.east, a.north - b.north); }

private:
    double EastScale() const { return std::max(0.01, std::cos(_latitude * M_PI / 180.0)); }

    double _latitude;
    double _longitude;
};

}
