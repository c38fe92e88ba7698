// velt-web's pages: the stations table kept fresh and a run's chart. Every
// stored text goes into the page as text (textContent), never as markup.
'use strict';
(function () {
  const page = document.body.dataset.page;
  // Marks the request as the page's own, so that an expired session brings
  // the login form back rather than the browser's password prompt.
  const headers = { 'X-Requested-With': 'velt-web' };

  function getJson(url) {
    return fetch(url, { headers: headers, credentials: 'same-origin' }).then(function (response) {
      if (response.status === 401) {
        location.href = '/login?next=' + encodeURIComponent(location.pathname);
        throw new Error('401');
      }
      if (!response.ok)
        throw new Error(response.status + ' ' + response.statusText);
      return response.json();
    });
  }
  function shownValue(v) { return typeof v === 'number' ? v.toFixed(1).replace('.', ',') : '—'; }
  function shownTime(iso) {
    if (typeof iso !== 'string' || iso.length < 19)
      return '—';
    return iso.substr(8, 2) + '.' + iso.substr(5, 2) + '.' + iso.substr(0, 4) + ' ' + iso.substr(11, 8);
  }
  function shownText(v) { return typeof v === 'string' ? v : '—'; }
  function cell(text, cls) {
    const td = document.createElement('td');
    td.textContent = text;
    if (cls)
      td.className = cls;
    return td;
  }

  function stationRow(s) {
    const tr = document.createElement('tr');
    tr.className = s.state;
    const name = cell('');
    const link = document.createElement('a');
    link.href = '/station/' + encodeURIComponent(s.station);
    link.textContent = s.station;
    name.appendChild(link);
    const inline = document.createElement('span');
    inline.className = 'state-inline';
    inline.textContent = s.state_text;
    name.appendChild(inline);
    tr.appendChild(name);
    tr.appendChild(cell(s.state_text, 'state'));
    tr.appendChild(cell(shownTime(s.last_time)));
    tr.appendChild(cell(shownValue(s.thc), 'number'));
    tr.appendChild(cell(shownValue(s.wbgt), 'number'));
    tr.appendChild(cell(shownText(s.verdict)));
    tr.appendChild(cell(shownText(s['class'])));
    tr.appendChild(cell(typeof s.backlog === 'number' ? String(s.backlog) : '—', 'number'));
    return tr;
  }

  function refreshStations() {
    const note = document.getElementById('refreshed');
    getJson('/api/stations').then(function (stations) {
      const body = document.querySelector('#stations tbody');
      body.replaceChildren.apply(body, stations.map(stationRow));
      const empty = document.getElementById('empty');
      if (empty)
        empty.hidden = stations.length > 0;
      note.textContent = 'Обновлено ' + new Date().toLocaleTimeString('ru-RU') + ', каждые 5 с.';
      note.classList.remove('problem');
    }).catch(function (error) {
      note.textContent = 'Нет связи с сервером: ' + error.message;
      note.classList.add('problem');
    });
  }

  // The run's rows page by page, from after on.
  function rowsAfter(run, after, rows) {
    return getJson('/api/runs/' + run + '/rows?after=' + after).then(function (answer) {
      Array.prototype.push.apply(rows, answer.rows);
      return answer.more ? rowsAfter(run, answer.next, rows) : { rows: rows, next: answer.next };
    });
  }

  function drawChart(canvas) {
    const run = canvas.dataset.run;
    const low = canvas.dataset.low === '' ? null : Number(canvas.dataset.low);
    const high = canvas.dataset.high === '' ? null : Number(canvas.dataset.high);
    const note = document.getElementById('chart-note');
    rowsAfter(run, 0, []).then(function (loaded) {
      const value = function (row, key) { return typeof row[key] === 'number' ? row[key] : null; };
      const datasets = [
        { label: 'ТНС, °C', data: loaded.rows.map(function (r) { return value(r, 'thc'); }),
          borderColor: '#c0392b', backgroundColor: '#c0392b' },
        { label: 'WBGT, °C', data: loaded.rows.map(function (r) { return value(r, 'wbgt'); }),
          borderColor: '#1f6fb2', backgroundColor: '#1f6fb2' }
      ];
      const bound = function (label, level) {
        return { label: label, data: loaded.rows.map(function () { return level; }), borderColor: '#2e8b57',
                 backgroundColor: '#2e8b57', borderDash: [6, 4], borderWidth: 1 };
      };
      if (low !== null && high !== null)
        datasets.push(bound('ТНС: нижняя граница', low), bound('ТНС: верхняя граница', high));
      const chart = new Chart(canvas, {
        type: 'line',
        data: { labels: loaded.rows.map(function (r) { return r.label; }), datasets: datasets },
        options: { animation: false, responsive: true, maintainAspectRatio: false, spanGaps: false,
                   elements: { point: { radius: 0 }, line: { borderWidth: 2 } },
                   interaction: { mode: 'index', intersect: false },
                   scales: { x: { ticks: { maxTicksLimit: 12 } }, y: { title: { display: true, text: '°C' } } } }
      });
      note.textContent = loaded.rows.length ? 'Записей: ' + loaded.rows.length : 'В прогоне ещё нет записей.';
      let next = loaded.next;
      // A run still recording: its new rows join the chart.
      setInterval(function () {
        rowsAfter(run, next, []).then(function (more) {
          next = more.next;
          if (!more.rows.length)
            return;
          more.rows.forEach(function (r) {
            chart.data.labels.push(r.label);
            chart.data.datasets[0].data.push(value(r, 'thc'));
            chart.data.datasets[1].data.push(value(r, 'wbgt'));
            for (let i = 2; i < chart.data.datasets.length; ++i)
              chart.data.datasets[i].data.push(i === 2 ? low : high);
          });
          chart.update('none');
          note.textContent = 'Записей: ' + chart.data.labels.length;
        }).catch(function () {});
      }, 10000);
    }).catch(function (error) {
      note.textContent = 'График не загрузился: ' + error.message;
      note.classList.add('problem');
    });
  }

  if (page === 'overview')
    setInterval(refreshStations, 5000);
  const canvas = document.getElementById('chart');
  if (canvas && typeof Chart !== 'undefined')
    drawChart(canvas);
})();
