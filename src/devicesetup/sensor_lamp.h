#pragma once
// The colour rule of the sensor picture frames (the carrier's and the lift's): a lamp is
// yellow while there is no link, else lime when its sensor is on and grey when it is off.
class TShape;

void SetSensorLamp(TShape *shape, bool on, bool link);
