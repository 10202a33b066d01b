// Drawing the output on canvases: the bars of the current cook, and the sweep of every element
// against the phase, as lines for few elements or as the rows of a heat map for many.
"use strict";

// Canvas pixels per CSS pixel, so that lines and text stay sharp on dense screens.
function fitCanvas(canvas, cssHeight) {
  const scale = window.devicePixelRatio || 1;
  const width = Math.max(200, canvas.clientWidth || canvas.width);
  canvas.width = Math.round(width * scale);
  canvas.height = Math.round(cssHeight * scale);
  const context = canvas.getContext("2d");
  context.setTransform(scale, 0, 0, scale, 0, 0);
  return { context, width, height: cssHeight };
}

// About five round element numbers from 0 to `last` (steps of 1, 2 or 5 times a power of ten),
// each a whole element.
function elementTicks(last) {
  let step = 1;
  for (let scale = 1; step * 5 < last; scale *= 10)
    for (const nice of [scale, 2 * scale, 5 * scale]) if (step * 5 < last) step = nice;
  const ticks = [];
  for (let element = 0; element <= last; element += step) ticks.push(element);
  return ticks;
}

// The plot area inside axes labelled 0..1 on both sides; with `rows`, a heat map's, whose grid
// would hide its cells, and whose side counts elements from the top; with `columns`, a bar
// chart's, whose foot counts its elements, each tick at the middle of its bar.
function drawAxes(context, area, xLabel, rows = 0, columns = 0) {
  context.strokeStyle = "#c9c9d2";
  context.fillStyle = "#5b5b66";
  context.font = "12px system-ui, sans-serif";
  context.lineWidth = 1;
  for (let k = 0; k <= 4; ++k) {
    const x = area.x + (area.width * k) / 4;
    const y = area.y + area.height - (area.height * k) / 4;
    if (rows === 0) {
      context.beginPath();
      if (columns === 0) {
        context.moveTo(x, area.y);
        context.lineTo(x, area.y + area.height);
      }
      context.moveTo(area.x, y);
      context.lineTo(area.x + area.width, y);
      context.stroke();
    }
    context.textAlign = "center";
    if (columns === 0) context.fillText(String(k / 4), x, area.y + area.height + 14);
    context.textAlign = "right";
    const element = Math.round(((rows - 1) * k) / 4);
    if (rows > 0) context.fillText(String(element), area.x - 4, area.y + (area.height * k) / 4 + 4);
    else if (xLabel !== null) context.fillText(String(k / 4), area.x - 4, y + 4);
  }
  if (columns > 0) {
    context.textAlign = "center";
    for (const element of elementTicks(columns - 1)) {
      const x = area.x + ((element + 0.5) * area.width) / columns;
      context.beginPath();
      context.moveTo(x, area.y + area.height);
      context.lineTo(x, area.y + area.height + 4);
      context.stroke();
      context.fillText(String(element), x, area.y + area.height + 14);
    }
  }
  if (xLabel !== null) {
    context.textAlign = "center";
    context.fillText(xLabel, area.x + area.width / 2, area.y + area.height + 28);
  }
}

// One bar per element, in element order, the height its value in 0..1; NaN draws no bar.
function drawBars(canvas, values, colours) {
  const { context, width, height } = fitCanvas(canvas, 200);
  context.clearRect(0, 0, width, height);
  const area = { x: 36, y: 8, width: width - 44, height: height - 40 };
  const count = values.length;
  drawAxes(context, area, "element", 0, count);
  const step = area.width / Math.max(1, count);
  for (let k = 0; k < count; ++k) {
    const value = values[k];
    if (!(value === value)) continue;
    const held = Math.min(1, Math.max(0, value));
    context.fillStyle = colours(count > 1 ? k / (count - 1) : 0);
    const barWidth = Math.max(step > 3 ? step - 1 : step, 0.5);
    context.fillRect(area.x + k * step, area.y + area.height * (1 - held), barWidth, area.height * held);
  }
}

// sweep: {phases, values: per element a Float32Array of one value per phase}.
function drawSweep(canvas, sweep, style, phase, colours) {
  const { context, width, height } = fitCanvas(canvas, 360);
  context.clearRect(0, 0, width, height);
  const area = { x: 36, y: 8, width: width - 44, height: height - 44 };
  const count = sweep.values.length;
  if (style === "heatmap") drawHeatMap(context, area, sweep, colours);
  else drawLines(context, area, sweep, colours);
  drawAxes(context, area, style === "heatmap" ? null : "phase", style === "heatmap" ? count : 0);
  context.fillStyle = "#5b5b66";
  context.textAlign = "center";
  context.fillText(style === "heatmap" ? `phase; rows: elements 0 to ${count - 1}, colour: value 0 to 1` : "phase",
    area.x + area.width / 2, area.y + area.height + 28);
  // Where the current phase is.
  context.strokeStyle = "#f0a202";
  context.lineWidth = 2;
  context.beginPath();
  context.moveTo(area.x + area.width * phase, area.y);
  context.lineTo(area.x + area.width * phase, area.y + area.height);
  context.stroke();
}

function drawLines(context, area, sweep, colours) {
  const count = sweep.values.length;
  context.lineWidth = 1.5;
  sweep.values.forEach((values, k) => {
    context.strokeStyle = colours(count > 1 ? k / (count - 1) : 0);
    context.beginPath();
    let drawing = false;
    sweep.phases.forEach((phase, step) => {
      const value = values[step];
      if (!Number.isFinite(value)) {
        drawing = false;
        return;
      }
      const x = area.x + area.width * phase;
      const y = area.y + area.height * (1 - Math.min(1, Math.max(0, value)));
      if (drawing) context.lineTo(x, y);
      else context.moveTo(x, y);
      drawing = true;
    });
    context.stroke();
  });
}

// Element k is row k from the top, phase runs left to right; each cell is one value. With more
// elements than pixel rows the rows are thinned to one per pixel row, which is what can be seen.
function drawHeatMap(context, area, sweep, colourBytes) {
  const rows = Math.min(sweep.values.length, Math.max(1, Math.round(area.height * (window.devicePixelRatio || 1))));
  const steps = sweep.phases.length;
  if (rows === 0 || steps === 0) return;
  const image = new ImageData(steps, rows);
  for (let row = 0; row < rows; ++row) {
    const values = sweep.values[Math.floor((row * sweep.values.length) / rows)];
    for (let step = 0; step < steps; ++step) {
      const [r, g, b] = colourBytes.bytes(values[step]);
      const at = (row * steps + step) * 4;
      image.data[at] = r;
      image.data[at + 1] = g;
      image.data[at + 2] = b;
      image.data[at + 3] = 255;
    }
  }
  const cells = document.createElement("canvas");
  cells.width = steps;
  cells.height = rows;
  cells.getContext("2d").putImageData(image, 0, 0);
  context.imageSmoothingEnabled = false;
  context.drawImage(cells, area.x, area.y, area.width, area.height);
}
