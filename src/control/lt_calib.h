#pragma once

// Two-point calibration of a laser rangefinder: raw codes to centimetres and back by a
// straight line, the last position with its speed, and a prediction between polls.

#include <chrono>
#include <cstdint>
#include <string>

class TFastIniFile;

struct LT_CALIB {
    using Clock = std::chrono::steady_clock;

    double positionCm = 0.0;        // from the last code
    std::int16_t rawCode = 0;       // the last raw code (read as unsigned when converted)
    double speed = 0.0;             // cm/s from the last two samples
    Clock::time_point sampleTime{}; // monotonic: a wall-clock step must not fake a speed
    double previousPosition = -1.0; // -1 when there is no sample yet
    int roundedPosition = 0;        // position truncated to whole cm
    bool sampled = false;           // a reading of the device came (Update); until then the
                                    // position is a guess (the one kept from the last run)
    std::uint16_t LtCode1 = 3195;
    std::uint16_t LtPos1 = 36;
    std::uint16_t LtCode2 = 9484;
    std::uint16_t LtPos2 = 362;

    LT_CALIB() { SetDefaults(); }

    void SetDefaults();

    // False for a zero code, equal codes or equal positions: such a line would send the
    // machines to wrong stops, so the builders and the calibration window refuse it.
    bool IsCalibrationValid() const;

    // The conversions first fall back to the defaults when the calibration is degenerate
    // and swap the points when the second code is below the first (both stay).
    double CodeToPos(int code);
    int PosToCode(double positionCm);

    double Position() const { return positionCm; }
    void SetCode(int code);
    void Update(int code) { Update(code, Clock::now()); }
    void Update(int code, Clock::time_point now);

    // Predicts the whole position between polls. It writes nothing: the live view calls
    // it in the UI thread on a record that the control thread owns.
    bool Predict(int& out) const { return Predict(out, Clock::now()); }
    bool Predict(int& out, Clock::time_point now) const;

    void Save(TFastIniFile& file, const std::string& section) const;
    void Load(TFastIniFile& file, const std::string& section);
    void CopyCalibration(const LT_CALIB& from);

    // Takes four typed values only when each fits 16 bits and they form a usable line;
    // otherwise nothing changes and the result is false.
    bool SetCalibrationValues(int code1, int pos1, int code2, int pos2);

private:
    void Normalise();
    void Line(double& k, double& c0);
};
