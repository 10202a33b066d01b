// The page: controls built from the parameters the plug-in declares, a live node cooked on
// every change or, while playing, on every frame by the plug-in's own clock, and a second node
// that sweeps the phase for the plot.
"use strict";

// Phases the sweep plot cooks, 0 to 1.
const SweepSteps = 101;
// Elements the sweep cooks at most: past this the plot would take longer than a frame.
const MostSweptValues = 4000000;
// The host's clock: once around 0..1 in 240 cooks.
const ClockCooks = 240;

window.stagraReady.then((module) => {
  const live = new StagraNode(module);
  const sweeper = new StagraNode(module);
  const colours = rampColours(module);
  const heatMapPast = module._stagra_heat_map_past();
  const element = (id) => document.getElementById(id);
  const phaseSlider = element("phase");
  const playButton = element("play");
  let playing = false;
  let clockCooks = 0;

  buildParameterControls(live.parameters(), (name, value) => {
    for (const node of [live, sweeper]) node.setParameter(name, value);
    update();
  });

  const inputFields = [1, 2].map((index) => ({ index, field: element(`input${index}`), error: element(`input${index}-error`) }));
  for (const input of inputFields) input.field.addEventListener("input", () => {
    wireFromText(input);
    update();
  });

  phaseSlider.addEventListener("input", () => {
    stop();
    update();
  });
  playButton.addEventListener("click", () => (playing ? stop() : play()));

  function play() {
    playing = true;
    playButton.setAttribute("aria-pressed", "true");
    playButton.textContent = "Pause";
    // The clock counts cooks from the live node's making; the page keeps the same count to
    // show where the clock is.
    live.unwire(0);
    requestAnimationFrame(frame);
  }

  function stop() {
    playing = false;
    playButton.setAttribute("aria-pressed", "false");
    playButton.textContent = "Play";
  }

  function frame() {
    if (!playing) return;
    update();
    requestAnimationFrame(frame);
  }

  function wireFromText({ index, field, error }) {
    error.textContent = "";
    field.removeAttribute("aria-invalid");
    try {
      if (field.value.trim() === "") {
        for (const node of [live, sweeper]) node.unwire(index);
        return;
      }
      const channels = stagraParseInline(module, field.value, `input ${index}`);
      for (const node of [live, sweeper]) node.wire(index, channels);
    } catch (problem) {
      error.textContent = problem.message;
      field.setAttribute("aria-invalid", "true");
      for (const node of [live, sweeper]) node.unwire(index);
    }
  }

  function update() {
    const cookError = element("cook-error");
    cookError.textContent = "";
    try {
      let output;
      if (playing) {
        output = live.cook();
        clockCooks = (clockCooks + 1) % ClockCooks;
        phaseSlider.value = String(clockCooks / ClockCooks);
      } else {
        live.wire(0, [[Number(phaseSlider.value)]]);
        output = live.cook();
        clockCooks = (clockCooks + 1) % ClockCooks;
      }
      element("phase-value").textContent = Number(phaseSlider.value).toFixed(3);
      const values = elementsOf(output);
      element("output-shape").textContent = `(${output.length} channel${output.length === 1 ? "" : "s"} of ${output.length > 0 ? output[0].length : 0} samples)`;
      drawBars(element("bars"), values, colours);
      drawSweepPlot(values.length);
    } catch (problem) {
      cookError.textContent = problem.message;
    }
  }

  // The sweep only changes with the parameters and inputs, not with the phase: it is cooked again
  // when those change, and only the phase marker moves otherwise.
  let sweep = null;
  let sweepKey = "";
  function drawSweepPlot(count) {
    const key = JSON.stringify([live.parameters().map((p) => p.value), inputFields.map((i) => i.field.value)]);
    if (key !== sweepKey) {
      sweepKey = key;
      sweep = count * SweepSteps <= MostSweptValues ? sweepPhase(sweeper) : null;
    }
    const canvas = element("sweep");
    const chosen = element("plot-style").value;
    if (sweep === null) {
      canvas.getContext("2d").clearRect(0, 0, canvas.width, canvas.height);
      element("cook-error").textContent = `${count} elements are too many to sweep here`;
      return;
    }
    const style = chosen === "auto" ? (sweep.values.length > heatMapPast ? "heatmap" : "lines") : chosen;
    drawSweep(canvas, sweep, style, Number(phaseSlider.value), colours);
  }
  element("plot-style").addEventListener("change", update);
  window.addEventListener("resize", update);

  element("loading")?.remove();
  update();
});

// All output values in element order: channel after channel.
function elementsOf(output) {
  const count = output.reduce((sum, channel) => sum + channel.length, 0);
  const values = new Float32Array(count);
  let at = 0;
  for (const channel of output) {
    values.set(channel, at);
    at += channel.length;
  }
  return values;
}

function sweepPhase(node) {
  const phases = [];
  let values = [];
  for (let step = 0; step < SweepSteps; ++step) {
    const phase = step / (SweepSteps - 1);
    node.wire(0, [[phase]]);
    const output = elementsOf(node.cook());
    if (step === 0) values = Array.from(output, () => new Float32Array(SweepSteps));
    output.forEach((value, k) => {
      if (k < values.length) values[k][step] = value;
    });
    phases.push(phase);
  }
  return { phases, values };
}

// The command's colour ramp, sampled once: a colour for a position in 0..1, and bytes for a
// value, grey for NaN.
function rampColours(module) {
  const table = [];
  for (let k = 0; k < 256; ++k) table.push(module.UTF8ToString(module._stagra_ramp_colour(k / 255)));
  const bytes = table.map((hex) => [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16)));
  const index = (position) => Math.round(Math.min(1, Math.max(0, position)) * 255);
  const colour = (position) => table[index(position)];
  colour.bytes = (value) => (value === value ? bytes[index(value)] : [160, 160, 160]);
  return colour;
}

// A slider and a text field for each number, a menu for each menu, as declared. The text field
// takes what the command's --par takes ("nan", "inf" too); `set` reports each change.
function buildParameterControls(parameters, set) {
  const box = document.getElementById("parameters");
  for (const parameter of parameters) {
    const field = document.createElement("div");
    field.className = "field";
    const label = document.createElement("label");
    label.textContent = parameter.label === parameter.name ? parameter.label : `${parameter.label} (${parameter.name})`;
    const id = `parameter-${parameter.name}`;
    label.htmlFor = id;
    field.append(label);
    const error = document.createElement("p");
    error.className = "error";
    error.id = `${id}-error`;
    error.setAttribute("role", "alert");
    const apply = (value) => {
      error.textContent = "";
      try {
        set(parameter.name, value);
        return true;
      } catch (problem) {
        error.textContent = problem.message;
        return false;
      }
    };
    if (parameter.kind === "menu") {
      const menu = document.createElement("select");
      menu.id = id;
      parameter.items.forEach((item, k) => menu.add(new Option(parameter.itemLabels[k] || item, item, false, k === parameter.value)));
      menu.addEventListener("change", () => apply(menu.value));
      field.append(menu);
    } else {
      const pair = document.createElement("div");
      pair.className = "pair";
      const slider = document.createElement("input");
      slider.type = "range";
      slider.min = String(parameter.sliderMinimum ?? 0);
      slider.max = String(parameter.sliderMaximum ?? 1);
      slider.step = parameter.kind === "integer" ? "1" : "any";
      slider.value = String(parameter.value);
      slider.setAttribute("aria-label", `${parameter.label} slider`);
      const text = document.createElement("input");
      text.type = "text";
      text.id = id;
      text.inputMode = "decimal";
      text.value = String(parameter.value);
      text.setAttribute("aria-describedby", error.id);
      slider.addEventListener("input", () => {
        text.value = slider.value;
        apply(Number(slider.value));
      });
      text.addEventListener("change", () => {
        if (apply(text.value.trim())) slider.value = text.value.trim();
      });
      pair.append(slider, text);
      field.append(pair);
    }
    field.append(error);
    box.append(field);
  }
}
