-- A small warehouse for the demo and the tests: storage-unit kinds, units on pallets with
-- boxes and sections, items with barcodes, two orders, users, groups and rights.
--
-- Demo log-ons (for this demo database only, never for a real warehouse):
--   "Администратор" / admin, "Оператор" / oper, "Наладчик" / naladka.
-- Their passwords are stored as argon2id hashes (crypto_pwhash_str, interactive limits).

SET client_encoding = 'UTF8';

INSERT INTO wms.users_group (users_group_id, users_group_name) VALUES
  (1, 'Администраторы'),
  (2, 'Операторы'),
  (3, 'Наладчики');
SELECT setval('wms.users_group_users_group_id_seq', 3);

INSERT INTO wms.users (users_id, users_name, users_pass, users_group_id, users_isadmin) VALUES
  (1, 'Администратор',
   '$argon2id$v=19$m=65536,t=2,p=1$t2Te/ZCzTpyPSfNVTPdf/w$+DsWdrmrbRjopMvqg05DHsrdVHoXDxWNaxL94iCYY7U', 1, true),
  (2, 'Оператор',
   '$argon2id$v=19$m=65536,t=2,p=1$wGNhNs2BF5z/VvaLd7AChA$dOUOQDxzXdePhyh3r8koTGSAQikMu6StR1HxZ62l4J8', 2, false),
  (3, 'Наладчик',
   '$argon2id$v=19$m=65536,t=2,p=1$hKIMNYjgPYfrlYFvDAzDIA$QS47lGwSKbclYE584zKa71QX+uEIR3AGS6lIzWZAPys', 3, false);
SELECT setval('wms.users_users_id_seq', 3);

-- ---- Rights of the demo groups -------------------------------------------------------
-- What a site gives its groups. Only a group that sees "Группы пользователей" administers
-- the rights (the menu "Скрыть для группы" / "Открыть для группы", "Удалить НП" and the
-- device buttons of the set-up bar): here the administrators alone.
--   Операторы: the operations, the live view, the reports and the barcode search; not the
--              directories, the set-up bar, the users or the groups.
--   Наладчики: everything but the users and the groups.
-- Editing report templates ("Редактор" on the reports page) is the administrators' alone:
-- a template's SQL runs on every workstation that opens the report.
INSERT INTO wms.users_group_taboo
  (users_group_taboo_group_id, users_group_taboo_compname, users_group_taboo_compcaption) VALUES
  (2, 'sBitBtnSpravoch', 'Справочники'),
  (2, 'sBitBtnWareHouseSetup', 'Настройка'),
  (2, 'sTabSheet7', 'Группы пользователей'),
  (2, 'TSUsers', 'Пользователи'),
  (2, 'sBitBtnEditReport', 'Редактор'),
  (3, 'sTabSheet7', 'Группы пользователей'),
  (3, 'TSUsers', 'Пользователи'),
  (3, 'sBitBtnEditReport', 'Редактор');
-- ---- End of the rights of the demo groups ---------------------------------------------

INSERT INTO wms.exes_types
  (exes_types_name, exes_types_boxes_quantity, exes_types_box_max_weight, exes_types_cont_palette_weight) VALUES
  ('Шкаф', 6, 120, 85),
  ('Контейнер', 4, 150, 60);

INSERT INTO wms.exes_states (exes_states_name) VALUES
  ('Зона хранения'),
  ('Оперативная зона'),
  ('Карантин');

INSERT INTO wms.orders_types (orders_types_name) VALUES ('Комплектация'), ('Размещение');

INSERT INTO wms.details
  (details_id, details_barcode, details_name, details_short_name, details_type, details_group,
   details_state, details_weight, details_rem) VALUES
  (1, 4600000000015, 'Болт М12х60 оцинкованный ГОСТ 7798-70', 'Болт М12х60', 'Крепёж', 'Болты', 'Годен', 0.08, ''),
  (2, 4600000000022, 'Гайка М12 оцинкованная ГОСТ 5915-70', 'Гайка М12', 'Крепёж', 'Гайки', 'Годен', 0.02, ''),
  (3, 4600000000039, 'Подшипник шариковый 6205-2RS', 'Подшипник 6205', 'Подшипники', 'Шариковые', 'Годен', 0.13, ''),
  (4, 4600000000046, 'Подшипник роликовый конический 32208', 'Подшипник 32208', 'Подшипники', 'Роликовые', 'Годен', 0.63, ''),
  (5, 4600000000053, 'Ремень клиновой SPZ-1250', 'Ремень SPZ-1250', 'Приводы', 'Ремни', 'Годен', 0.2, ''),
  (6, 4600000000060, 'Датчик индуктивный M18 PNP НО', 'Датчик M18', 'Электрика', 'Датчики', 'Годен', 0.09, 'хранить в упаковке'),
  (7, 4600000000077, 'Реле промежуточное 24 В DC', 'Реле 24В', 'Электрика', 'Реле', 'Годен', 0.05, ''),
  (8, 4600000000084, 'Мотор-редуктор 0,37 кВт', 'Мотор-редуктор 0,37', 'Приводы', 'Редукторы', 'Годен', 14.5, '');
SELECT setval('wms.details_details_id_seq', 8);

-- Pallets 1 and 2 stand in the operative zone, 55..58 in the storage zone; unit 6 waits for
-- a pallet.
INSERT INTO wms.exes
  (exes_id, exes_name, exes_short_name, exes_type, exes_state, exes_barcode, exes_pallete_num,
   exes_boxes_quantity, exes_unit_weight, exes_rem) VALUES
  (1, 'Шкаф крепежа № 1', 'Крепёж-1', 'Шкаф', 'Оперативная зона', 2000000000015, 1, 6, 85, ''),
  (2, 'Контейнер подшипников № 1', 'Подшипники-1', 'Контейнер', 'Оперативная зона', 2000000000022, 2, 4, 60, ''),
  (3, 'Шкаф электрики № 1', 'Электрика-1', 'Шкаф', 'Зона хранения', 2000000000039, 55, 6, 85, ''),
  (4, 'Контейнер приводов № 1', 'Приводы-1', 'Контейнер', 'Зона хранения', 2000000000046, 56, 4, 60, ''),
  (5, 'Шкаф крепежа № 2', 'Крепёж-2', 'Шкаф', 'Зона хранения', 2000000000053, 57, 6, 85, 'резерв'),
  (6, 'Контейнер пустой', 'Пустой-1', 'Контейнер', 'Зона хранения', 2000000000060, 0, 4, 60, '');
SELECT setval('wms.exes_exes_id_seq', 6);

-- Every unit gets its kind's boxes, each with one section to begin with.
INSERT INTO wms.boxes (boxes_exes_id, boxes_num, boxes_int_num, boxes_max_weight)
SELECT e.exes_id, 'Ящик ' || i, i - 1, t.exes_types_box_max_weight
  FROM wms.exes e JOIN wms.exes_types t ON t.exes_types_name = e.exes_type,
       generate_series(1, e.exes_boxes_quantity) AS i
 ORDER BY e.exes_id, i;

INSERT INTO wms.sections (sections_box_id, sections_exe_id, sections_num, sections_details_max_quantity,
                          sections_max_weight)
SELECT b.boxes_id, b.boxes_exes_id, 'Секция 1', 1, b.boxes_max_weight
  FROM wms.boxes b ORDER BY b.boxes_id;

-- Stock: (unit, box index, item, quantity, capacity).
UPDATE wms.sections s
   SET sections_details_id = v.det, sections_details_quantity = v.qty,
       sections_details_max_quantity = v.cap,
       sections_details_name = (SELECT details_short_name FROM wms.details WHERE details_id = v.det)
  FROM (VALUES (1, 0, 1, 400, 1000), (1, 1, 2, 900, 3000), (1, 2, 1, 150, 1000),
               (2, 0, 3, 120, 300), (2, 1, 4, 40, 100),
               (3, 0, 6, 60, 200), (3, 1, 7, 200, 500),
               (4, 0, 5, 30, 80), (4, 2, 8, 4, 6),
               (5, 0, 2, 500, 3000)) AS v(exe, box, det, qty, cap),
       wms.boxes b
 WHERE b.boxes_exes_id = v.exe AND b.boxes_int_num = v.box AND s.sections_box_id = b.boxes_id;

INSERT INTO wms.orders (orders_id, orders_num, orders_barcode, orders_type, orders_executor_name,
                        orders_user_name, orders_users_id, orders_rem) VALUES
  (1, '1/26', 2100000000014, 'Комплектация', 'Иванов И.И.', 'Оператор', 2, 'ремонт конвейера'),
  (2, '2/26', 2100000000021, 'Размещение', 'Петров П.П.', 'Оператор', 2, 'поставка');
SELECT setval('wms.orders_orders_id_seq', 2);

-- The barcodes above were given by hand: the next internal number comes after the
-- highest of them (an internal barcode is "2", eleven digits of the number, a check digit).
SELECT setval('wms.barcode_seq', greatest(1, max(b / 10 - 200000000000)))
  FROM (SELECT exes_barcode FROM wms.exes UNION ALL SELECT details_barcode FROM wms.details
        UNION ALL SELECT orders_barcode FROM wms.orders) AS t(b)
 WHERE b BETWEEN 2000000000000 AND 2999999999999;

INSERT INTO wms.order_list (order_list_orders_id, order_list_details_id, order_list_details_barcode,
                            order_list_details_name, order_list_details_quantity) VALUES
  (1, 1, 4600000000015, 'Болт М12х60', 20),
  (1, 2, 4600000000022, 'Гайка М12', 20),
  (1, 3, 4600000000039, 'Подшипник 6205', 2),
  (2, 7, 4600000000077, 'Реле 24В', 50);

-- The first order is in the queue.
INSERT INTO wms.queue (queue_oper, queue_orders_id, queue_orders_num, queue_orders_executor_name,
                       queue_details_id, queue_details_barcode, queue_details_name, queue_details_state,
                       queue_details_quantity)
SELECT o.orders_type, o.orders_id, o.orders_num, o.orders_executor_name, l.order_list_details_id,
       l.order_list_details_barcode, l.order_list_details_name, 'В комплектации',
       l.order_list_details_quantity
  FROM wms.orders o JOIN wms.order_list l ON l.order_list_orders_id = o.orders_id
 WHERE o.orders_id = 1 ORDER BY l.order_list_id;

-- Named values the program keeps in wms.config (a table it creates; made here so the demo
-- starts with an order counter and template).
CREATE TABLE IF NOT EXISTS wms.config(config_id bigserial NOT NULL,config_propname character varying(255),config_val character varying(255),config_modified timestamp without time zone,config_permanent boolean DEFAULT false,CONSTRAINT config_id_key PRIMARY KEY (config_id ));
CREATE UNIQUE INDEX IF NOT EXISTS config_propname_key ON wms.config (config_propname);
INSERT INTO wms.config (config_propname, config_val, config_modified, config_permanent) VALUES
  ('OrderCounter', '3', now(), true),
  ('OrderTemplate', '%N/%y', now(), true),
  ('TableBoxNum', '0', now(), true);
-- ---- Stop flags of the carrier and the gripper -----------------------------------------
-- The set the demo's settings file starts with (scripts/demo.sh), as the set-up windows
-- export it after a write: the records these flags build are the ones the demo
-- simulator keeps in its flash. The tables are the program's own (it makes them at its
-- first export), created here as it creates them.
CREATE TABLE wms.profiles_x(name character varying(32) NOT NULL,right_start_pos double precision,right_start_f double precision,right_start_temp integer,right_temp_pos double precision,right_temp_f double precision,right_temp_temp integer,right_slow_pos double precision,right_slow_f double precision,right_slow_temp integer,right_stop_pos double precision,right_stop_f double precision,right_stop_temp integer,left_start_pos double precision,left_start_f double precision,left_start_temp integer,left_temp_pos double precision,left_temp_f double precision,left_temp_temp integer,left_slow_pos double precision,left_slow_f double precision,left_slow_temp integer,left_stop_pos double precision,left_stop_f double precision,left_stop_temp integer,mtime timestamp without time zone,CONSTRAINT px_pkey PRIMARY KEY (name));
CREATE TABLE wms.flags_x(stop integer NOT NULL,profilename character varying(32) NOT NULL,pos integer,mtime timestamp without time zone,CONSTRAINT flagsx_pkey PRIMARY KEY (stop));
CREATE TABLE wms.flags_y(stop integer NOT NULL,pos integer,get_right_start_pos double precision,get_right_start_f double precision,get_right_start_temp integer,get_right_temp_pos double precision,get_right_temp_f double precision,get_right_temp_temp integer,get_right_slow_pos double precision,get_right_slow_f double precision,get_right_slow_temp integer,get_right_stop_pos double precision,get_right_stop_f double precision,get_right_stop_temp integer,get_left_start_pos double precision,get_left_start_f double precision,get_left_start_temp integer,get_left_temp_pos double precision,get_left_temp_f double precision,get_left_temp_temp integer,get_left_slow_pos double precision,get_left_slow_f double precision,get_left_slow_temp integer,get_left_stop_pos double precision,get_left_stop_f double precision,get_left_stop_temp integer,put_right_start_pos double precision,put_right_start_f double precision,put_right_start_temp integer,put_right_temp_pos double precision,put_right_temp_f double precision,put_right_temp_temp integer,put_right_slow_pos double precision,put_right_slow_f double precision,put_right_slow_temp integer,put_right_stop_pos double precision,put_right_stop_f double precision,put_right_stop_temp integer,put_left_start_pos double precision,put_left_start_f double precision,put_left_start_temp integer,put_left_temp_pos double precision,put_left_temp_f double precision,put_left_temp_temp integer,put_left_slow_pos double precision,put_left_slow_f double precision,put_left_slow_temp integer,put_left_stop_pos double precision,put_left_stop_f double precision,put_left_stop_temp integer,mtime timestamp without time zone,CONSTRAINT y_pkey PRIMARY KEY (stop));
INSERT INTO wms.profiles_x VALUES
  ('Стандарт',
   0, 100, 3000, 300, 35, 3000, 40, 8, 3000, -50, 0, 1000,
   0, 100, 3000, 300, 35, 3000, 40, 8, 3000, -50, 0, 1000,
   NULL);
-- The carrier's flags: the lift, rows 1-12 and loading zone 1, all with the one profile.
INSERT INTO wms.flags_x
SELECT stop, 'Стандарт', pos, NULL
  FROM (VALUES (0, 72), (1, 336), (2, 476), (3, 616), (4, 756), (5, 896), (6, 1036), (7, 1176),
               (8, 1316), (9, 1456), (10, 1596), (11, 1736), (12, 1876), (90, 1996)) AS f(stop, pos);
-- The gripper's flags: home, places 1-10, loading zones 1 and 2 and the unpacker, each with
-- the same take and put profile (reach out, then home).
INSERT INTO wms.flags_y
SELECT stop, pos,
       0, 100, 2000, 100, 30, 2000, 20, 8, 2000, 0, 0, 1000,
       0, 100, 2000, 136, 30, 2000, 56, 8, 2000, 36, 0, 1000,
       0, 100, 2000, 100, 30, 2000, 20, 8, 2000, 0, 0, 1000,
       0, 100, 2000, 136, 30, 2000, 56, 8, 2000, 36, 0, 1000,
       NULL
  FROM (VALUES (0, 36), (1, 150), (2, 240), (3, 330), (4, 420), (5, 510), (6, 600), (7, 690),
               (8, 780), (9, 870), (10, 960), (90, 410), (91, 260), (92, 510)) AS f(stop, pos);
-- ---- End of the stop flags ------------------------------------------------------------
