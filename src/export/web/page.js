// The event's page: the photo of the moment follows the sound. Everything
// it shows comes from data.js beside it, so it works opened as a file.
(function () {
  "use strict";
  const event = window.CHRONOLUX_EVENT;
  const photos = event.photos;
  const byId = (id) => document.getElementById(id);
  const audio = byId("sound");
  const photo = byId("photo");
  const caption = byId("caption");
  const playButton = byId("play");
  const timeText = byId("time");
  const timeline = byId("timeline");
  const played = byId("played");
  const marks = byId("marks");
  const tip = byId("tip");
  const durationMs = Math.max(event.durationMs, 1);

  document.title = event.title;
  byId("title").textContent = event.title;
  timeline.setAttribute("aria-valuemax", String(Math.round(durationMs / 1000)));

  function clock(ms) {
    const tenths = Math.floor(Math.max(ms, 0) / 100);
    const minutes = Math.floor(tenths / 600);
    const seconds = (tenths % 600) / 10;
    return minutes + ":" + (seconds < 10 ? "0" : "") + seconds.toFixed(1);
  }

  // The photo on show at `ms`: the last whose moment has come; before the
  // first moment, the first photo.
  function indexAt(ms) {
    let found = 0;
    for (let i = 0; i < photos.length; ++i)
      if (photos[i].ms <= ms + 0.5) found = i;
    return found;
  }

  let shown = -1;
  function show(i) {
    if (i === shown || i < 0 || i >= photos.length) return;
    const previous = marks.children[shown];
    if (previous) previous.removeAttribute("aria-current");
    shown = i;
    const p = photos[i];
    photo.src = p.file;
    photo.alt = p.title + (p.camera ? ", " + p.camera : "") + ", at " + clock(p.ms);
    caption.textContent = p.title + " \u2014 " + clock(p.ms) + (p.camera ? " \u2014 " + p.camera : "");
    marks.children[i].setAttribute("aria-current", "true");
  }

  // Seconds as the Media Fragments form writes them: "t=12.5", "t=npt:12.5",
  // "t=1:02.5" or "t=0:01:02.5".
  function fragmentSeconds(hash) {
    const match = /(?:^#|&)t=(?:npt:)?([0-9:.]+)/.exec(hash);
    if (!match) return null;
    let seconds = 0;
    for (const part of match[1].split(":")) {
      const value = parseFloat(part);
      if (!isFinite(value)) return null;
      seconds = seconds * 60 + value;
    }
    return seconds;
  }

  let lastAddress = "";
  function followAddress(ms) {
    const address = "#t=" + (Math.round(ms / 100) / 10).toFixed(1);
    if (address === lastAddress) return;
    lastAddress = address;
    history.replaceState(null, "", address);
  }

  // Where the page is: the audio's own position, or the one asked for
  // while the audio cannot seek yet.
  let pendingMs = null;
  function positionMs() {
    return pendingMs !== null ? pendingMs : audio.currentTime * 1000;
  }

  let addressAt = 0;
  function update() {
    const ms = positionMs();
    const i = indexAt(ms);
    // Photos of one moment: a step to one of them keeps it on show.
    if (photos.length && (shown < 0 || photos[shown].ms !== photos[i].ms)) show(i);
    played.style.width = Math.min(100, (ms / durationMs) * 100) + "%";
    timeText.textContent = clock(ms);
    timeline.setAttribute("aria-valuenow", String(Math.round(ms / 1000)));
    timeline.setAttribute("aria-valuetext", clock(ms));
    const now = performance.now();
    if (audio.paused || now - addressAt > 1000) {
      addressAt = now;
      followAddress(ms);
    }
  }

  function seek(ms) {
    ms = Math.min(Math.max(ms, 0), durationMs);
    if (audio.readyState >= 1) {
      pendingMs = null;
      audio.currentTime = ms / 1000;
    } else {
      pendingMs = ms;
    }
    update();
  }

  function frame() {
    update();
    if (!audio.paused) requestAnimationFrame(frame);
  }

  function toggle() {
    if (audio.paused) {
      const started = audio.play();
      if (started) started.catch(() => {});
    } else {
      audio.pause();
    }
  }

  function step(by) {
    const i = Math.min(Math.max((shown < 0 ? indexAt(positionMs()) : shown) + by, 0),
                       photos.length - 1);
    show(i);
    seek(photos[i].ms);
  }

  photos.forEach((p, i) => {
    const mark = document.createElement("button");
    mark.type = "button";
    mark.className = "mark";
    mark.tabIndex = -1;
    mark.style.left = (p.ms / durationMs) * 100 + "%";
    mark.setAttribute("aria-label", p.name + " at " + clock(p.ms));
    mark.addEventListener("click", (e) => {
      e.stopPropagation();
      show(i);
      seek(p.ms);
    });
    mark.addEventListener("mouseenter", () => {
      tip.textContent = p.name + " \u2014 " + clock(p.ms);
      tip.style.left = mark.style.left;
      tip.hidden = false;
    });
    mark.addEventListener("mouseleave", () => { tip.hidden = true; });
    marks.appendChild(mark);
  });

  timeline.addEventListener("click", (e) => {
    const box = timeline.getBoundingClientRect();
    seek(((e.clientX - box.left) / box.width) * durationMs);
  });

  playButton.addEventListener("click", toggle);
  audio.addEventListener("play", () => {
    playButton.textContent = "Pause";
    playButton.setAttribute("aria-label", "Pause");
    requestAnimationFrame(frame);
  });
  audio.addEventListener("pause", () => {
    playButton.textContent = "Play";
    playButton.setAttribute("aria-label", "Play");
    update();
  });
  audio.addEventListener("timeupdate", update);
  audio.addEventListener("seeked", update);
  audio.addEventListener("loadedmetadata", () => {
    if (pendingMs !== null) seek(pendingMs);
  });

  document.addEventListener("keydown", (e) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.key === " " || e.key === "Spacebar") {
      // A focused button takes Space as its own click.
      if (e.target instanceof HTMLButtonElement) return;
      e.preventDefault();
      toggle();
    } else if (e.key === "ArrowRight" || e.key === "ArrowLeft") {
      e.preventDefault();
      step(e.key === "ArrowRight" ? 1 : -1);
    }
  });
  window.addEventListener("hashchange", () => {
    const seconds = fragmentSeconds(location.hash);
    if (seconds !== null && location.hash !== lastAddress) {
      shown = -1;
      seek(seconds * 1000);
    }
  });

  audio.src = event.sound;
  const start = fragmentSeconds(location.hash);
  if (photos.length === 0) {
    caption.textContent = "This event has no photos.";
    photo.hidden = true;
  }
  seek(start !== null ? start * 1000 : 0);
})();
