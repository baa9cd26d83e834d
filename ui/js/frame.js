// The editor's frame: the parameter table and value mapping, the document's
// state, the bridge to the plugin, the stage fit and focus, preview mode.
// Pages, performance input and artwork build on what is declared here.
'use strict';

// The instrument's parameter table, one record per index (UiParamRecord).
const PARAMS = [
  {"i":0,"id":"volume","name":"Volume","kind":0,"min":-40,"max":6,"def":-6,"unit":"dB","n":0,"sk":1,"lg":0,"dec":1},
  {"i":1,"id":"engine","name":"Engine","kind":3,"min":0,"max":7,"def":2,"unit":"","n":8,"sk":1,"lg":0,"dec":2,"ch":["FM","Pluck","Sub","Sampler","Dust","Void","Pulse","Orbit"]},
  {"i":2,"id":"velsens","name":"Velocity","kind":0,"min":0,"max":100,"def":100,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":3,"id":"bend","name":"Bend Range","kind":1,"min":0,"max":24,"def":2,"unit":"st","n":0,"sk":1,"lg":0,"dec":0},
  {"i":4,"id":"fm_ratio","name":"Ratio","kind":3,"min":0,"max":7,"def":3,"unit":"","n":8,"sk":1,"lg":0,"dec":2,"ch":["0.5","1","1.5","2","3","4","5","7"]},
  {"i":5,"id":"fm_depth","name":"Depth","kind":0,"min":0,"max":100,"def":40,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":6,"id":"fm_fb","name":"Feedback","kind":0,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":7,"id":"fm_decay","name":"FM Decay","kind":0,"min":20,"max":4000,"def":700,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":8,"id":"fm_release","name":"FM Release","kind":0,"min":5,"max":3000,"def":250,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":9,"id":"pk_bright","name":"Brightness","kind":0,"min":0,"max":100,"def":60,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":10,"id":"pk_decay","name":"Pluck Decay","kind":0,"min":100,"max":12000,"def":2500,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":11,"id":"pk_pos","name":"Position","kind":0,"min":0,"max":100,"def":25,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":12,"id":"pk_pick","name":"Pick","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":13,"id":"pk_release","name":"Pluck Release","kind":0,"min":20,"max":3000,"def":150,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":14,"id":"sb_wave","name":"Wave","kind":3,"min":0,"max":2,"def":0,"unit":"","n":3,"sk":1,"lg":0,"dec":2,"ch":["Saw","Square","Tri"]},
  {"i":15,"id":"sb_detune","name":"Detune","kind":0,"min":0,"max":50,"def":12,"unit":"ct","n":0,"sk":1,"lg":0,"dec":0},
  {"i":16,"id":"sb_mix","name":"Osc Mix","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":17,"id":"sb_sub","name":"Sub Level","kind":0,"min":0,"max":100,"def":30,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":18,"id":"sb_cutoff","name":"Cutoff","kind":0,"min":40,"max":18000,"def":2500,"unit":"Hz","n":0,"sk":1,"lg":1,"dec":0},
  {"i":19,"id":"sb_reso","name":"Reso","kind":0,"min":0,"max":100,"def":25,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":20,"id":"sb_envamt","name":"Env Amt","kind":0,"min":0,"max":100,"def":40,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":21,"id":"sb_keytrk","name":"Key Track","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":22,"id":"sb_attack","name":"Attack","kind":0,"min":1,"max":4000,"def":5,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":23,"id":"sb_decay","name":"Decay","kind":0,"min":10,"max":5000,"def":300,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":24,"id":"sb_sustain","name":"Sustain","kind":0,"min":0,"max":100,"def":60,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":25,"id":"sb_release","name":"Release","kind":0,"min":5,"max":5000,"def":250,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":26,"id":"tp_time","name":"Tape Time","kind":0,"min":20,"max":1500,"def":300,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":27,"id":"tp_fb","name":"Tape FB","kind":0,"min":0,"max":100,"def":40,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":28,"id":"tp_tone","name":"Tape Tone","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":29,"id":"tp_drive","name":"Tape Drive","kind":0,"min":0,"max":100,"def":30,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":30,"id":"tp_wow","name":"Wow","kind":0,"min":0,"max":100,"def":20,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":31,"id":"tp_flutter","name":"Flutter","kind":0,"min":0,"max":100,"def":20,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":32,"id":"tp_mix","name":"Tape Mix","kind":0,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":33,"id":"sm_sample","name":"Sample","kind":3,"min":0,"max":7,"def":0,"unit":"","n":8,"sk":1,"lg":0,"dec":2,"ch":["Built-in","-","-","-","-","-","-","-"]},
  {"i":34,"id":"sm_start","name":"Start","kind":0,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":1},
  {"i":35,"id":"sm_end","name":"End","kind":0,"min":0,"max":100,"def":100,"unit":"%","n":0,"sk":1,"lg":0,"dec":1},
  {"i":36,"id":"sm_mode","name":"Mode","kind":3,"min":0,"max":2,"def":0,"unit":"","n":3,"sk":1,"lg":0,"dec":2,"ch":["Gate","One-Shot","Loop"]},
  {"i":37,"id":"sm_reverse","name":"Reverse","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Off","On"]},
  {"i":38,"id":"sm_keymode","name":"Key Mode","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Pitched","Fixed"]},
  {"i":39,"id":"sm_root","name":"Root Key","kind":1,"min":0,"max":127,"def":60,"unit":"","n":0,"sk":1,"lg":0,"dec":0},
  {"i":40,"id":"sm_tune","name":"Tune","kind":0,"min":-24,"max":24,"def":0,"unit":"st","n":0,"sk":1,"lg":0,"dec":1},
  {"i":41,"id":"sm_attack","name":"Smp Attack","kind":0,"min":1,"max":2000,"def":1,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":42,"id":"sm_release","name":"Smp Release","kind":0,"min":5,"max":5000,"def":150,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":43,"id":"sm_cutoff","name":"Smp Cutoff","kind":0,"min":40,"max":18000,"def":18000,"unit":"Hz","n":0,"sk":1,"lg":1,"dec":0},
  {"i":44,"id":"sm_reso","name":"Smp Reso","kind":0,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":45,"id":"mc_texture","name":"Texture","kind":0,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":46,"id":"mc_space","name":"Space","kind":0,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":47,"id":"mc_motion","name":"Motion","kind":0,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":48,"id":"mc_focus","name":"Focus","kind":0,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":49,"id":"ds_wave","name":"Dust Wave","kind":3,"min":0,"max":2,"def":0,"unit":"","n":3,"sk":1,"lg":0,"dec":2,"ch":["Saw","Square","Tri"]},
  {"i":50,"id":"ds_bits","name":"Crush","kind":0,"min":3,"max":16,"def":8,"unit":"bit","n":0,"sk":1,"lg":0,"dec":1},
  {"i":51,"id":"ds_rate","name":"Rate","kind":0,"min":1000,"max":44100,"def":11025,"unit":"Hz","n":0,"sk":1,"lg":1,"dec":0},
  {"i":52,"id":"ds_crackle","name":"Crackle","kind":0,"min":0,"max":100,"def":30,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":53,"id":"ds_wobble","name":"Wobble","kind":0,"min":0,"max":100,"def":30,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":54,"id":"ds_tone","name":"Dust Tone","kind":0,"min":300,"max":12000,"def":3500,"unit":"Hz","n":0,"sk":1,"lg":1,"dec":0},
  {"i":55,"id":"ds_attack","name":"Dust Attack","kind":0,"min":1,"max":3000,"def":5,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":56,"id":"ds_release","name":"Dust Release","kind":0,"min":5,"max":5000,"def":300,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":57,"id":"vd_spread","name":"Spread","kind":0,"min":0,"max":60,"def":18,"unit":"ct","n":0,"sk":1,"lg":0,"dec":0},
  {"i":58,"id":"vd_air","name":"Air","kind":0,"min":0,"max":100,"def":20,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":59,"id":"vd_shimmer","name":"Shimmer","kind":0,"min":0,"max":100,"def":30,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":60,"id":"vd_tone","name":"Void Tone","kind":0,"min":200,"max":12000,"def":2200,"unit":"Hz","n":0,"sk":1,"lg":1,"dec":0},
  {"i":61,"id":"vd_move","name":"Movement","kind":0,"min":0,"max":100,"def":40,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":62,"id":"vd_rate","name":"Void Rate","kind":0,"min":0.05,"max":4,"def":0.3,"unit":"Hz","n":0,"sk":1,"lg":1,"dec":2},
  {"i":63,"id":"vd_attack","name":"Void Attack","kind":0,"min":20,"max":8000,"def":1200,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":64,"id":"vd_release","name":"Void Release","kind":0,"min":50,"max":10000,"def":2500,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":65,"id":"flt_on","name":"Filter","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Off","On"]},
  {"i":66,"id":"flt_type","name":"Flt Type","kind":3,"min":0,"max":2,"def":0,"unit":"","n":3,"sk":1,"lg":0,"dec":2,"ch":["LP","HP","BP"]},
  {"i":67,"id":"flt_cutoff","name":"Flt Cutoff","kind":0,"min":30,"max":18000,"def":1200,"unit":"Hz","n":0,"sk":1,"lg":1,"dec":0},
  {"i":68,"id":"flt_reso","name":"Flt Reso","kind":0,"min":0,"max":100,"def":20,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":69,"id":"flt_lfo","name":"Flt LFO","kind":0,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":70,"id":"flt_lforate","name":"Flt LFO Rate","kind":0,"min":0.05,"max":10,"def":0.5,"unit":"Hz","n":0,"sk":1,"lg":1,"dec":2},
  {"i":71,"id":"ch_on","name":"Chorus","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Off","On"]},
  {"i":72,"id":"ch_rate","name":"Ch Rate","kind":0,"min":0.05,"max":5,"def":0.6,"unit":"Hz","n":0,"sk":1,"lg":1,"dec":2},
  {"i":73,"id":"ch_depth","name":"Ch Depth","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":74,"id":"ch_delay","name":"Ch Delay","kind":0,"min":2,"max":30,"def":12,"unit":"ms","n":0,"sk":1,"lg":0,"dec":1},
  {"i":75,"id":"ch_fb","name":"Ch Feedback","kind":0,"min":0,"max":70,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":76,"id":"ch_mix","name":"Ch Mix","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":77,"id":"rv_on","name":"Reverb","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Off","On"]},
  {"i":78,"id":"rv_size","name":"Rv Size","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":79,"id":"rv_damp","name":"Rv Damp","kind":0,"min":0,"max":100,"def":40,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":80,"id":"rv_pre","name":"Rv PreDelay","kind":0,"min":0,"max":100,"def":10,"unit":"ms","n":0,"sk":1,"lg":0,"dec":0},
  {"i":81,"id":"rv_mix","name":"Rv Mix","kind":0,"min":0,"max":100,"def":30,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":82,"id":"gt_on","name":"Gate","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Off","On"]},
  {"i":83,"id":"gt_thresh","name":"Gt Thresh","kind":0,"min":-80,"max":0,"def":-40,"unit":"dB","n":0,"sk":1,"lg":0,"dec":0},
  {"i":84,"id":"gt_attack","name":"Gt Attack","kind":0,"min":0.1,"max":50,"def":1,"unit":"ms","n":0,"sk":1,"lg":1,"dec":1},
  {"i":85,"id":"gt_hold","name":"Gt Hold","kind":0,"min":0,"max":500,"def":50,"unit":"ms","n":0,"sk":1,"lg":0,"dec":0},
  {"i":86,"id":"gt_release","name":"Gt Release","kind":0,"min":5,"max":2000,"def":150,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":87,"id":"gt_range","name":"Gt Range","kind":0,"min":-80,"max":0,"def":-80,"unit":"dB","n":0,"sk":1,"lg":0,"dec":0},
  {"i":88,"id":"cp_on","name":"Comp","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Off","On"]},
  {"i":89,"id":"cp_thresh","name":"Cp Thresh","kind":0,"min":-60,"max":0,"def":-18,"unit":"dB","n":0,"sk":1,"lg":0,"dec":0},
  {"i":90,"id":"cp_ratio","name":"Cp Ratio","kind":0,"min":1,"max":20,"def":4,"unit":":1","n":0,"sk":1,"lg":0,"dec":1},
  {"i":91,"id":"cp_attack","name":"Cp Attack","kind":0,"min":0.1,"max":100,"def":10,"unit":"ms","n":0,"sk":1,"lg":1,"dec":1},
  {"i":92,"id":"cp_release","name":"Cp Release","kind":0,"min":10,"max":1000,"def":120,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":93,"id":"cp_makeup","name":"Cp Makeup","kind":0,"min":0,"max":24,"def":0,"unit":"dB","n":0,"sk":1,"lg":0,"dec":1},
  {"i":94,"id":"cp_mix","name":"Cp Mix","kind":0,"min":0,"max":100,"def":100,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":95,"id":"pl_width","name":"Pulse Width","kind":0,"min":5,"max":50,"def":30,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":96,"id":"pl_pwm","name":"PWM Depth","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":97,"id":"pl_pwmrate","name":"PWM Rate","kind":0,"min":0.05,"max":10,"def":0.8,"unit":"Hz","n":0,"sk":1,"lg":1,"dec":2},
  {"i":98,"id":"pl_detune","name":"Pls Detune","kind":0,"min":0,"max":50,"def":10,"unit":"ct","n":0,"sk":1,"lg":0,"dec":0},
  {"i":99,"id":"pl_sub","name":"Pls Sub","kind":0,"min":0,"max":100,"def":30,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":100,"id":"pl_cutoff","name":"Pls Cutoff","kind":0,"min":40,"max":18000,"def":2800,"unit":"Hz","n":0,"sk":1,"lg":1,"dec":0},
  {"i":101,"id":"pl_reso","name":"Pls Reso","kind":0,"min":0,"max":100,"def":20,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":102,"id":"pl_envamt","name":"Pls Env Amt","kind":0,"min":0,"max":100,"def":35,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":103,"id":"pl_attack","name":"Pls Attack","kind":0,"min":1,"max":4000,"def":4,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":104,"id":"pl_decay","name":"Pls Decay","kind":0,"min":10,"max":5000,"def":350,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":105,"id":"pl_sustain","name":"Pls Sustain","kind":0,"min":0,"max":100,"def":65,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":106,"id":"pl_release","name":"Pls Release","kind":0,"min":5,"max":5000,"def":250,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":107,"id":"or_partials","name":"Orb Partials","kind":0,"min":1,"max":8,"def":6,"unit":"","n":0,"sk":1,"lg":0,"dec":0},
  {"i":108,"id":"or_bright","name":"Orb Bright","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":109,"id":"or_stretch","name":"Orb Stretch","kind":0,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":110,"id":"or_spread","name":"Orb Spread","kind":0,"min":0,"max":100,"def":60,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":111,"id":"or_depth","name":"Orb Depth","kind":0,"min":0,"max":100,"def":70,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":112,"id":"or_rate","name":"Orb Rate","kind":0,"min":0.05,"max":8,"def":0.5,"unit":"Hz","n":0,"sk":1,"lg":1,"dec":2},
  {"i":113,"id":"or_attack","name":"Orb Attack","kind":0,"min":1,"max":4000,"def":20,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":114,"id":"or_release","name":"Orb Release","kind":0,"min":5,"max":6000,"def":600,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":115,"id":"dl_on","name":"Delay","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Off","On"]},
  {"i":116,"id":"dl_time","name":"Dl Time","kind":0,"min":20,"max":1500,"def":375,"unit":"ms","n":0,"sk":1,"lg":1,"dec":0},
  {"i":117,"id":"dl_fb","name":"Dl Feedback","kind":0,"min":0,"max":92,"def":40,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":118,"id":"dl_tone","name":"Dl Tone","kind":0,"min":0,"max":100,"def":60,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":119,"id":"dl_spread","name":"Dl Spread","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":120,"id":"dl_mix","name":"Dl Mix","kind":0,"min":0,"max":100,"def":30,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":121,"id":"preset","name":"Preset","kind":3,"min":0,"max":12,"def":0,"unit":"","n":13,"sk":1,"lg":0,"dec":2,"ch":["-","1","2","3","4","5","6","7","8","9","10","11","12"]},
  {"i":122,"id":"preset_step","name":"Preset Step","kind":3,"min":0,"max":2,"def":0,"unit":"","n":3,"sk":1,"lg":0,"dec":2,"ch":["-","Prev","Next"]},
  {"i":123,"id":"engine_pos","name":"Engine List","kind":3,"min":0,"max":7,"def":0,"unit":"","n":8,"sk":1,"lg":0,"dec":2,"ch":["Mono","Drift","Grain","Orbit","Pulse","Glass","Dust","Void"]},
  {"i":124,"id":"preset_prev","name":"Preset Prev","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["a","b"]},
  {"i":125,"id":"preset_next","name":"Preset Next","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["a","b"]},
  {"i":126,"id":"st_transpose","name":"Transpose","kind":1,"min":-24,"max":24,"def":0,"unit":"st","n":0,"sk":1,"lg":0,"dec":0},
  {"i":127,"id":"st_velcurve","name":"Vel Curve","kind":3,"min":0,"max":3,"def":0,"unit":"","n":4,"sk":1,"lg":0,"dec":2,"ch":["Linear","Soft","Hard","Fixed"]},
  {"i":128,"id":"st_outtrim","name":"Out Trim","kind":0,"min":-12,"max":6,"def":0,"unit":"dB","n":0,"sk":1,"lg":0,"dec":1},
  {"i":129,"id":"st_pan","name":"Pan","kind":0,"min":-100,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":130,"id":"st_monoout","name":"Mono Out","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Off","On"]},
  {"i":131,"id":"st_panic","name":"Panic","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Ready","Panic"]},
  {"i":132,"id":"nav_mode","name":"Wheel Mode","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Engines","Presets"]},
  {"i":133,"id":"pad_x_Texture","name":"Texture","kind":1,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":134,"id":"pad_x_Space","name":"Space","kind":1,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":135,"id":"pad_x_Motion","name":"Motion","kind":1,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":136,"id":"pad_x_Focus","name":"Focus","kind":1,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":137,"id":"pad_y_Texture Y","name":"Texture Y","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":138,"id":"pad_y_Space Y","name":"Space Y","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":139,"id":"pad_y_Motion Y","name":"Motion Y","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":140,"id":"pad_y_Focus Y","name":"Focus Y","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":141,"id":"st_padyflip","name":"Pad Y","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Up","Down"]},
  {"i":142,"id":"st_logomode","name":"Logo Touch","kind":3,"min":0,"max":2,"def":1,"unit":"","n":3,"sk":1,"lg":0,"dec":2,"ch":["Sweep","Zones","Bars"]},
  {"i":143,"id":"sweep_x","name":"Sweep","kind":0,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":144,"id":"sweep_y","name":"Sweep Y","kind":0,"min":0,"max":100,"def":50,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":145,"id":"st_accent","name":"Accent","kind":3,"min":0,"max":4,"def":0,"unit":"","n":5,"sk":1,"lg":0,"dec":2,"ch":["Lime","Cyan","Amber","Magenta","-"]},
  {"i":146,"id":"anim_Texture","name":"Anim Texture","kind":0,"min":0,"max":100,"def":0,"unit":"","n":0,"sk":1,"lg":0,"dec":0},
  {"i":147,"id":"anim_Space","name":"Anim Space","kind":0,"min":0,"max":100,"def":0,"unit":"","n":0,"sk":1,"lg":0,"dec":0},
  {"i":148,"id":"anim_Motion","name":"Anim Motion","kind":0,"min":0,"max":100,"def":0,"unit":"","n":0,"sk":1,"lg":0,"dec":0},
  {"i":149,"id":"anim_Focus","name":"Anim Focus","kind":0,"min":0,"max":100,"def":0,"unit":"","n":0,"sk":1,"lg":0,"dec":0},
  {"i":150,"id":"st_glide","name":"Glide","kind":0,"min":0,"max":100,"def":0,"unit":"%","n":0,"sk":1,"lg":0,"dec":0},
  {"i":151,"id":"st_voices","name":"Voice Limit","kind":1,"min":1,"max":8,"def":8,"unit":"","n":0,"sk":1,"lg":0,"dec":0},
  {"i":152,"id":"st_attarget","name":"Aftertouch","kind":3,"min":0,"max":4,"def":0,"unit":"","n":5,"sk":1,"lg":0,"dec":2,"ch":["Off","Texture","Space","Motion","Focus"]},
  {"i":153,"id":"st_ccmacros","name":"CC Macros","kind":3,"min":0,"max":1,"def":1,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Off","On"]},
  {"i":154,"id":"st_monomode","name":"Voice Mode","kind":3,"min":0,"max":1,"def":0,"unit":"","n":2,"sk":1,"lg":0,"dec":2,"ch":["Poly","Mono"]},
  {"i":155,"id":"preset_name","name":"Preset Name","kind":3,"min":0,"max":77,"def":0,"unit":"","n":78,"sk":1,"lg":0,"dec":2}
];

const HERO_PNG = "";  // the artwork's data URL, put in when the document is embedded

// ---- Constants shared by the editor

// Engine sidebar rows: [engine value, display name, program tag, tagline, icon].
const ENG = [
  [2, 'Monochrome', 'Mono', 'Core engine. Pure, focused, timeless.',
    '<path d="M4 10c4-5 6 5 11 0s6 5 11 0"/><path d="M4 20c4-5 6 5 11 0s6 5 11 0"/>'],
  [1, 'Drift', 'Drift', 'Plucked string. Warm and vintage.',
    '<path d="M3 15c4-14 7-14 12 0s8 14 12 0"/>'],
  [3, 'Grain', 'Grain', 'Sampler. Your own sounds, reshaped.',
    '<circle cx="8" cy="15" r="3.2"/><circle cx="22" cy="15" r="3.2"/>'],
  [7, 'Orbit', 'Orbit', 'Additive. Slow, moving partials.',
    '<circle cx="15" cy="15" r="10"/><circle cx="15" cy="15" r="3.2"/>'],
  [6, 'Pulse', 'Pulse', 'Pulse width. Deep and bassy.',
    '<path d="M2 15h6l3-10 4 20 3-10h10"/>'],
  [0, 'Glass', 'Glass', 'FM. Digital, bright, clear.',
    '<path d="M15 3l11 12-11 12L4 15z"/>'],
  [4, 'Dust', 'Dust', 'Lo-fi. Crushed and crackling.',
    '<path d="M15 3v24M3 15h24"/>'],
  [5, 'Void', 'Void', 'Atmospheric. Wide and slow.',
    '<path d="M3 15c0-8 11-8 12 0s12 8 12 0-12-8-12 0-12 8-12 0z"/>'],
];
// Accent colours by the value of st_accent.
const ACC = ['#C6FF3D', '#3DDCFF', '#FFB23D', '#FF3DD8'];
// Macro names in pad order.
const MAC = ['texture', 'space', 'motion', 'focus'];

const STAGE_W = 1536;
const STAGE_H = 1024;

// ---- Helpers

function $(selector) { return document.querySelector(selector); }

// An element with a class and inner HTML; outside text goes in with textContent.
function el(tag, cls, html) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (html) e.innerHTML = html;
  return e;
}

function clamp(x, lo, hi) { return x < lo ? lo : x > hi ? hi : x; }

const SVG_NS = 'http://www.w3.org/2000/svg';

// An engine icon (an ENG row's markup) as an SVG of the given size, stroked in the accent.
function engIcon(markup, w, h) {
  const s = document.createElementNS(SVG_NS, 'svg');
  s.setAttribute('viewBox', '0 0 30 30');
  s.setAttribute('width', w);
  s.setAttribute('height', h);
  s.setAttribute('class', 'icon');
  s.innerHTML = markup;
  return s;
}

// ---- Value mapping: the instrument's rules in double precision, halves rounded up

function roundUp(x) { return Math.floor(x + 0.5); }

function toPlain(p, n) {
  const x = n > 0 ? (n < 1 ? n : 1) : 0;
  switch (p.kind) {
    case 2: return x >= 0.5 ? 1 : 0;
    case 3: return p.n < 2 ? 0 : clamp(roundUp(x * (p.n - 1)), 0, p.n - 1);
    case 1: return roundUp(p.min + x * (p.max - p.min));
  }
  if (p.lg && p.min > 0 && p.max > 0) return p.min * Math.pow(p.max / p.min, x);
  if (p.sk !== 1) return p.min + (p.max - p.min) * Math.pow(x, 1 / p.sk);
  return p.min + (p.max - p.min) * x;
}

function toNorm(p, v) {
  if (!Number.isFinite(v)) return 0;
  if (p.kind === 2) return v >= 0.5 ? 1 : 0;
  if (p.kind === 3) return p.n < 2 ? 0 : clamp(v / (p.n - 1), 0, 1);
  if (p.min === p.max) return 0;
  const c = clamp(v, Math.min(p.min, p.max), Math.max(p.min, p.max));
  let r;
  if (p.kind === 0 && p.lg && p.min > 0 && p.max > 0) {
    r = Math.log(c / p.min) / Math.log(p.max / p.min);
  } else {
    r = (c - p.min) / (p.max - p.min);
    if (p.kind === 0 && p.sk !== 1) r = Math.pow(r, p.sk);
  }
  return clamp(r, 0, 1);
}

function fmtPlain(p, v) {
  switch (p.kind) {
    case 1: return String(roundUp(v) || 0);
    case 2: return v >= 0.5 ? 'On' : 'Off';
    case 3: {
      const k = clamp(roundUp(v), 0, Math.max(0, p.n - 1));
      const t = p.ch && p.ch[k];
      return t ? t : String(k);
    }
  }
  const t = v.toFixed(clamp(p.dec, 0, 100));  // an exact tie rounds away from zero
  return /^-0(\.0*)?$/.test(t) ? t.slice(1) : t;
}

// ---- State

const IDX = Object.fromEntries(PARAMS.map(p => [p.id, p.i]));
// Normalised value of every parameter: the document's single source of values.
const V = new Float32Array(PARAMS.map(p => toNorm(p, p.def)));
let info = { ver: '1.0.0', data: '' };
let programs = [];
// Last meter values: peak, held-note masks (notes 0-63 and 64-127), and the
// wheels once the plugin has sent them.
const stats = { pk: 0, lo: 0n, hi: 0n };
// Inside the application the web-view layer defines IPlugSendMsg before this script.
const inPlugin = typeof IPlugSendMsg === 'function';
let scale = 1;          // stage pixels to window pixels
let accIndex = -1;      // accent shown now, index into ACC
let accColour = ACC[0]; // its colour

function plain(id) { const p = PARAMS[IDX[id]]; return toPlain(p, V[p.i]); }

function text(id) {
  const p = PARAMS[IDX[id]];
  const t = fmtPlain(p, plain(id));
  return p.unit && p.kind !== 3 ? t + ' ' + p.unit : t;
}

// ---- Messages to the plugin

function SPVFUI(i, v) { IPlugSendMsg({ msg: 'SPVFUI', paramIdx: Math.trunc(i), value: v }); }
function BPCFUI(i) { if (i >= 0) IPlugSendMsg({ msg: 'BPCFUI', paramIdx: Math.trunc(i) }); }
function EPCFUI(i) { if (i >= 0) IPlugSendMsg({ msg: 'EPCFUI', paramIdx: Math.trunc(i) }); }
function SAMFUI(tag, ctrl = -1, data = 0) {
  IPlugSendMsg({ msg: 'SAMFUI', msgTag: tag, ctrlTag: ctrl, data: data });
}
function SMMFUI(status, d1, d2) {
  IPlugSendMsg({ msg: 'SMMFUI', statusByte: status, dataByte1: d1, dataByte2: d2 });
}

// Every control changes a parameter through here. gesture: "begin", "end" or
// anything else for a single change.
function send(i, n, gesture) {
  V[i] = n;
  schedule();
  if (!inPlugin) return;
  if (gesture === 'begin') { BPCFUI(i); SPVFUI(i, n); }
  else if (gesture === 'end') { EPCFUI(i); SPVFUI(i, n); }
  else { BPCFUI(i); SPVFUI(i, n); EPCFUI(i); }
}

// ---- Calls from the plugin

function SPVFD(i, v) { OnParamChange(i, v); }
function SAMFD(tag, size, b64) { OnMessage(tag, size, b64); }
function SCVFD() {}
function SCMFD() {}
function SMMFD() {}
function SSMFD() {}

function OnParamChange(i, n) {
  if (!(i >= 0 && i < V.length) || typeof n !== 'number') return;
  V[i] = n;
  schedule();
}

const TAG_INFO = 2;
const TAG_STATS = 3;
const TAG_PROGRAMS = 4;

// Base64 to text: null when not Base64; the byte string itself when not UTF-8.
// Text in ASCII, as the stats always are, is its own UTF-8.
const UTF8 = new TextDecoder('utf-8', { fatal: true });
const NOT_ASCII = /[^\x00-\x7f]/;

function decodePayload(b64) {
  let bytes;
  try { bytes = atob(b64); } catch (e) { return null; }
  if (!NOT_ASCII.test(bytes)) return bytes;
  const codes = new Uint8Array(bytes.length);
  for (let i = 0; i < bytes.length; i++) codes[i] = bytes.charCodeAt(i);
  try {
    return UTF8.decode(codes);
  } catch (e) {
    return bytes;
  }
}

const lastPayload = {};  // by tag: the Base64 text last taken

// A payload that is not JSON throws here, leaving the state as it was. The
// plugin repeats payloads now and then; one that is the same as the last of
// its tag changes nothing and is ignored.
function OnMessage(tag, size, b64) {
  if (tag !== TAG_INFO && tag !== TAG_STATS && tag !== TAG_PROGRAMS) return;
  if (typeof b64 !== 'string' || b64 === lastPayload[tag]) return;
  const text = decodePayload(b64);
  if (text === null) return;
  const data = JSON.parse(text);
  if (tag === TAG_STATS) takeStats(data);
  else if (tag === TAG_INFO) takeInfo(data);
  else takePrograms(data);
  lastPayload[tag] = b64;
}

function isObject(x) { return x !== null && typeof x === 'object' && !Array.isArray(x); }
function isTextList(x) { return Array.isArray(x) && x.every(t => typeof t === 'string'); }
const HEX = /^[0-9a-fA-F]{1,32}$/;
function isHex(x) { return typeof x === 'string' && HEX.test(x); }

// The keys and wheels follow at the next refresh.
// The peak changes with every stats payload while sound plays: the artwork
// reads it on its own frames, and the page refreshes only when the held notes
// or the wheels it shows change.
function takeStats(s) {
  if (!isObject(s)) return;
  if (Number.isFinite(s.pk)) stats.pk = s.pk;
  const { lo, hi, pb, mw } = stats;
  if (isHex(s.lo)) stats.lo = BigInt('0x' + s.lo);
  if (isHex(s.hi)) stats.hi = BigInt('0x' + s.hi);
  if ('pb' in s && Number.isFinite(s.pb) && Number.isFinite(s.mw)) {
    stats.pb = s.pb;
    stats.mw = s.mw;
  }
  if (stats.lo !== lo || stats.hi !== hi || stats.pb !== pb || stats.mw !== mw) schedule();
}

function takeInfo(o) {
  if (!isObject(o)) return;
  info = o;
  if (isTextList(o.progs) && o.progs.length > 0) programs = o.progs.slice();
  if (isTextList(o.smp)) relabelSamples(o.smp);
  schedule();
}

function takePrograms(a) {
  if (!isTextList(a)) return;
  programs = a.slice();
  schedule();
}

let sampleList = null;  // the sample names last used for the labels, joined by "|"

// "01 Kick" shows as "Kick"; at most 12 characters.
function sampleLabel(name) {
  if (name === undefined) return '-';
  return Array.from(name.replace(/^\d+\s+/, '')).slice(0, 12).join('');
}

function relabelSamples(names) {
  const joined = names.join('|');
  if (joined === sampleList) return;
  sampleList = joined;
  const p = PARAMS[IDX.sm_sample];
  p.ch = p.ch.map((_, k) => sampleLabel(names[k]));
  if (typeof engBuilt !== 'undefined') engBuilt = -1;  // the engine page shows the labels
}

// The sample folder as the info names it; a backslash is part of a name.
function samplePath() {
  return String(info.data ?? '') + '/Content/Samples';
}

// ---- Refresh: one refreshAll per animation frame, however many requests

let refreshPending = false;
const refreshers = [];  // added by the pages and the performance view, run in order

function onRefresh(fn) { refreshers.push(fn); }

function schedule() {
  if (refreshPending) return;
  refreshPending = true;
  requestAnimationFrame(() => { refreshPending = false; refreshAll(); });
}

function refreshAll() {
  refreshAccent();
  for (const fn of refreshers) fn();
  setText($('#ver'), 'Ver ' + (typeof info.ver === 'string' ? info.ver : '1.0.0'));
  const path = $('#smpath');
  if (path) setText(path, samplePath());
}

// Writing the same text still costs a layout: write only a change.
function setText(node, t) {
  if (node.textContent !== t) node.textContent = t;
}

// The accent chosen now, an index into ACC ("-" shows the last colour).
function accentIndex() { return Math.min(ACC.length - 1, Math.round(plain('st_accent'))); }

function refreshAccent() {
  const k = accentIndex();
  if (k === accIndex) return;
  accIndex = k;
  accColour = ACC[k];
  document.documentElement.style.setProperty('--acc', accColour);
  drawStamp();
}

// ---- The static stage

// The monogram, in a 541-unit box, filled by the even-odd rule.
const MONOGRAM = 'M20 270a250 250 0 1 1 500 0a250 250 0 1 1-500 0z' +
  'M58 270a212 212 0 1 1 424 0a212 212 0 1 1-424 0z' +
  'M162 150h217v44L226 346h153v44H162v-44l153-152H162z';

function drawStamp() {
  $('#stamp').innerHTML =
    '<svg width="64" height="64" viewBox="0 0 88 88">' +
    `<rect x="2" y="2" width="84" height="84" rx="17" fill="none" stroke="${accColour}" stroke-width="2.4"/>` +
    `<path transform="translate(19 19) scale(0.0925)" fill="${accColour}" fill-rule="evenodd" d="${MONOGRAM}"/>` +
    '</svg>';
}

// ---- Fitting the stage to the window

function fit() {
  const w = window.innerWidth, h = window.innerHeight;
  scale = Math.min(w / STAGE_W, h / STAGE_H);
  $('#stage').style.transform =
    `translate(${(w - STAGE_W * scale) / 2}px, ${(h - STAGE_H * scale) / 2}px) scale(${scale})`;
}

const SNAP_DELAY_MS = 350;
const SNAP_TRIES = 3;
let snapTimer = 0;
let snapTries = 0;

// Asks the plugin for a 3:2 window, at most three times in a row.
function snapShape() {
  const r = window.innerWidth / window.innerHeight;
  if (Math.abs(r / 1.5 - 1) < 0.015) {
    snapTries = 0;
  } else if (inPlugin && snapTries < SNAP_TRIES) {
    snapTries++;
    SAMFUI(5, 0, 0);
  }
}

function onWindowResize() {
  fit();
  clearTimeout(snapTimer);
  snapTimer = setTimeout(snapShape, SNAP_DELAY_MS);
}

// Key events reach the page only while it has the focus.
function focusPage() {
  window.focus();
  document.body.focus({ preventScroll: true });
}

function startFrame() {
  document.body.tabIndex = -1;
  window.addEventListener('pointerdown', focusPage, true);
  window.addEventListener('load', focusPage);
  window.addEventListener('resize', onWindowResize);
  setTimeout(focusPage, 300);
  fit();
}

// ---- Preview mode: the document opened outside the application

const PREVIEW_PROGRAMS = ['Mono - Init Sub', 'Mono - Fat Bass', 'Mono - Sub Bass',
  'Glass - Init FM', 'Glass - E-Piano', 'Glass - Bell'];
const PREVIEW_MACROS = [0.68, 0.72, 0.45, 0.33];
const PREVIEW_PEAK = 0.22;
const PREVIEW_DECAY = 0.93;
const PREVIEW_DECAY_MS = 33;
const localNotes = new Set();

// Notes played in preview mode light the keys and move the artwork as a plugin would.
function localNote(n, on) {
  if (on) localNotes.add(n); else localNotes.delete(n);
  stats.lo = 0n;
  stats.hi = 0n;
  for (const k of localNotes) {
    if (k < 64) stats.lo |= 1n << BigInt(k); else stats.hi |= 1n << BigInt(k - 64);
  }
  if (localNotes.size) stats.pk = PREVIEW_PEAK;
}

function decayLocalPeak() {
  stats.pk = localNotes.size ? PREVIEW_PEAK : stats.pk * PREVIEW_DECAY;
}

function macroName(m) { return m[0].toUpperCase() + m.slice(1); }

// The start view from the address: ?tab=fx&acc=1&eng=3
function applyQuery() {
  const q = new URLSearchParams(location.search);
  const whole = (key, lo, hi) => {
    const s = q.get(key);
    if (s === null || !/^\d+$/.test(s)) return -1;
    const k = Number(s);
    return k >= lo && k <= hi ? k : -1;
  };
  const a = whole('acc', 0, ACC.length - 1);
  if (a >= 0) V[IDX.st_accent] = toNorm(PARAMS[IDX.st_accent], a);
  const e = whole('eng', 0, ENG.length - 1);
  if (e >= 0) V[IDX.engine] = toNorm(PARAMS[IDX.engine], e);
  const t = q.get('tab');
  if (t && typeof TABS !== 'undefined' && TABS.includes(t) && typeof tab !== 'undefined') tab = t;
}

function enterPreview() {
  const nothing = function () {};
  globalThis.IPlugSendMsg = BPCFUI = EPCFUI = SPVFUI = SAMFUI = SMMFUI = nothing;
  programs = PREVIEW_PROGRAMS.slice();
  setInterval(decayLocalPeak, PREVIEW_DECAY_MS);
  MAC.forEach((m, k) => {
    V[IDX['mc_' + m]] = PREVIEW_MACROS[k];
    V[IDX['pad_x_' + macroName(m)]] = PREVIEW_MACROS[k];
  });
  if (typeof curProg !== 'undefined') curProg = 0;
  applyQuery();
}
