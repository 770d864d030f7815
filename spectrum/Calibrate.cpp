/*
 * Holds calibration points and fits energy = A + B*channel + C*channel^2 to them by least squares,
 * then converts between channel and energy with the fitted coefficients. Fit uses the first
 * m_nPoints entries and sets m_bValid; while it is clear, the conversions return their input
 * unchanged. A failed fit clears m_bValid and shows a message naming the label.
 */
#include "spectrum/Calibrate.h"

#include "core/Format.h"
#include "platform/Prompter.h"

#include <algorithm>
#include <climits>
#include <cmath>

CCalibrate::CCalibrate() : m_strLabel(kDefaultLabel)
{
}

CCalibrate::~CCalibrate() = default;

void CCalibrate::Copy(const CCalibrate& from)
{
    *this = from;
}

void CCalibrate::Reset()
{
    m_entries.clear();
    m_nPoints = 0;
    m_bValid = 0;
    m_strLabel = kDefaultLabel;
    m_dA = m_dB = m_dC = 0.0;
}

int CCalibrate::Add(double channel, double energy)
{
    m_entries.push_back(CCalibrateEntry{channel, energy});
    return GetSize() - 1;
}

int CCalibrate::InsertAt(int index, const CCalibrateEntry& entry)
{
    // An out-of-range index is clamped: -1 inserts at the front and any index past the end
    // appends.
    index = std::clamp(index, 0, GetSize());
    m_entries.insert(m_entries.begin() + index, entry);
    ++m_nPoints;
    return m_nPoints;
}

void CCalibrate::RemoveAt(int index)
{
    if (index < 0 || index >= GetSize())
        return;
    m_entries.erase(m_entries.begin() + index);
    --m_nPoints;
}

int CCalibrate::Fail(bool quadratic)
{
    m_bValid = 0;
    AfxMessageBox(CStringFormatter::Format(quadratic ? "Invalid quadratic calibration %s" : "Invalid linear calibration %s",
                                           m_strLabel.c_str()),
                  MB_OK | MB_TOPMOST);
    return 0;
}

int CCalibrate::Fit(int quadratic)
{
    // Fewer than two points clears validity but returns 1 and shows no message.
    if (m_nPoints < 2) {
        m_bValid = 0;
        return 1;
    }
    // Two points always give a line; with three or more and quadratic set, C is fitted too.
    const bool quad = quadratic != 0 && m_nPoints != 2;
    if (m_nPoints > GetSize())
        return Fail(quad);

    const double n = m_nPoints;
    double a = 0.0, b = 0.0, c = 0.0;
    if (!quad) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int i = 0; i < m_nPoints; ++i) {
            const double x = m_entries[static_cast<std::size_t>(i)].m_dChannel;
            const double y = m_entries[static_cast<std::size_t>(i)].m_dEnergy;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        // Zero when every channel is equal, e.g. two points both at channel 100.
        const double d = n * sxx - sx * sx;
        if (d == 0.0)
            return Fail(false);
        b = (n * sxy - sx * sy) / d;
        a = (sy * sxx - sxy * sx) / d;
    } else {
        double s1 = 0, s2 = 0, s3 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
        for (int i = 0; i < m_nPoints; ++i) {
            const double x = m_entries[static_cast<std::size_t>(i)].m_dChannel;
            const double y = m_entries[static_cast<std::size_t>(i)].m_dEnergy;
            const double x2 = x * x;
            s1 += x;
            s2 += x2;
            s3 += x2 * x;
            s4 += x2 * x2;
            t0 += y;
            t1 += x * y;
            t2 += x2 * y;
        }
        // e, g, h, p, q and s are the cofactors of the symmetric normal matrix
        // [[n,s1,s2],[s1,s2,s3],[s2,s3,s4]], and d is its determinant, so the coefficients are the
        // adjugate times (t0,t1,t2) divided by d.
        const double e = s2 * s4 - s3 * s3;
        const double g = s2 * s3 - s1 * s4;
        const double h = s1 * s3 - s2 * s2;
        const double p = n * s4 - s2 * s2;
        const double q = s1 * s2 - n * s3;
        const double s = n * s2 - s1 * s1;
        const double d = n * e + s1 * g + s2 * h;
        if (d == 0.0)
            return Fail(true);
        a = (e * t0 + g * t1 + h * t2) / d;
        b = (g * t0 + p * t1 + q * t2) / d;
        c = (h * t0 + q * t1 + s * t2) / d;
    }
    // Overflowing sums give infinite or NaN coefficients; these fail, and the stored coefficients
    // stay as they were.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c))
        return Fail(quad);
    m_dA = a;
    m_dB = b;
    m_dC = c;
    m_bValid = 1;
    return 1;
}

double CCalibrate::ChannelToEnergy(double x, int apply) const
{
    if (!m_bValid || !apply)
        return x;
    return m_dA + x * (m_dB + m_dC * x);
}

double CCalibrate::WidthToEnergy(double x, int apply) const
{
    if (!m_bValid || !apply)
        return x;
    // This is E(x) - E(0), so the offset A drops out.
    return x * (m_dB + m_dC * x);
}

int CCalibrate::EnergyToChannel(double e, int apply) const
{
    double x;
    if (!m_bValid || !apply) {
        x = e;
    } else if (m_dC == 0.0) {
        // A zero slope maps every energy to channel 0.
        x = m_dB == 0.0 ? 0.0 : (e - m_dA) / m_dB;
    } else {
        // Takes the +sqrt root; a negative discriminant is clamped to 0, which gives the vertex
        // channel -B/(2C).
        double d = m_dB * m_dB + 4.0 * m_dC * (e - m_dA);
        if (d < 0.0)
            d = 0.0;
        x = (std::sqrt(d) - m_dB) / (2.0 * m_dC);
    }
    // Adds 0.5 and truncates toward zero: 3.4 gives 3, 3.6 gives 4, and -1.2 gives -0.7 and then
    // 0; NaN gives 0 and results outside int are clamped.
    const double r = x + 0.5;
    if (std::isnan(r))
        return 0;
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}
