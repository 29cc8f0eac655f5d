"""HDF5 files round-trip exactly; the plot is a PNG."""

import numpy as np
import pytest

import ziverer


@pytest.fixture(scope="module")
def waveform():
    return ziverer.generate_td(14, 9, spin1z=0.3, eccentricity=0.15, f_lower=25,
                               inclination=0.8, distance=250)


def test_hdf5_round_trip_is_exact(tmp_path, waveform):
    path = tmp_path / "w.h5"
    waveform.to_hdf5(path)
    back = ziverer.read_hdf5(path)
    assert np.array_equal(back.hp, waveform.hp) and np.array_equal(back.hc, waveform.hc)
    assert back.hp.dtype == np.float64
    assert back.delta_t == waveform.delta_t and back.epoch == waveform.epoch
    assert back.params == waveform.params
    assert all(type(back.params[k]) is type(v) for k, v in waveform.params.items())
    assert np.array_equal(back.times, waveform.times)


def test_hdf5_layout(tmp_path, waveform):
    import h5py

    path = tmp_path / "w.h5"
    waveform.to_hdf5(path)
    with h5py.File(path, "r") as f:
        g = f["waveform"]
        assert set(g) == {"hp", "hc"}
        assert g["hp"].attrs["units"] == "strain"
        for name in ("mass1", "mass2", "eccentricity", "f_lower", "distance", "delta_t",
                     "epoch", "units", "ziverer_version"):
            assert name in g.attrs
        assert g.attrs["ziverer_version"] == ziverer.__version__


def test_reading_a_file_without_a_waveform_is_refused(tmp_path):
    import h5py

    path = tmp_path / "other.h5"
    with h5py.File(path, "w") as f:
        f["x"] = 1
    with pytest.raises(ValueError, match="waveform"):
        ziverer.read_hdf5(path)


def test_plot_writes_a_png(tmp_path, waveform):
    path = tmp_path / "w.png"
    waveform.plot(path)
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    assert len(data) > 20000  # three panels of curves, not an empty canvas


def test_plot_returns_the_figure_with_units_and_shared_time(waveform):
    from matplotlib.figure import Figure

    figure = waveform.plot()
    assert isinstance(figure, Figure)
    whole, merger, frequency = figure.axes
    assert whole.get_shared_x_axes().joined(whole, frequency)
    assert "M$_\\odot$" in whole.get_title() and "Hz" in whole.get_title()
    assert merger.get_ylabel() == "strain" and frequency.get_xlabel() == "time from the peak (s)"
    assert frequency.get_ylabel() == "(2,2) frequency (Hz)"
    figure.canvas.draw() if hasattr(figure.canvas, "draw") else None
    labels = {t.get_text() for t in frequency.get_yticklabels()}
    assert {"30", "40", "60"} <= labels  # a readable frequency axis from 25 Hz on
    # The merger is drawn through the samples, many points between each two of them.
    t = waveform.times
    line = merger.get_lines()[0]
    drawn = line.get_xdata()
    samples = np.count_nonzero((t >= drawn[0]) & (t <= drawn[-1]))
    assert len(drawn) > 10 * samples


def test_plot_into_given_axes_and_to_a_file(tmp_path, waveform):
    from matplotlib.figure import Figure

    figure = Figure()
    ax = figure.add_subplot()
    assert waveform.plot(ax=ax) is figure and len(ax.get_lines()) == 2
    three = Figure().subplots(3, 1)
    assert waveform.plot(ax=three) is three[0].figure
    path = tmp_path / "w.png"
    returned = waveform.plot(path)
    assert isinstance(returned, Figure) and path.read_bytes()[:4] == b"\x89PNG"
