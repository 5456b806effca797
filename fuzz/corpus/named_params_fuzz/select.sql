select * from wms.exes where exes_id = :id and exes_name like :name || '%' and x::int = :id -- :c
